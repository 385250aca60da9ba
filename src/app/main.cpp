// Foldarium: a document manager for office staff.
#include "app/enduserfm.h"
#include "app/windows.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Foldarium"));
    app::createwindows();
    Form1->show();
    const int code = application.exec();
    app::destroywindows();
    return code;
}
