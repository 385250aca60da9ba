// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's yardstick: a bare Qt window of the main window's size
// showing four rows of text, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    for (const char* row : {"Бухгалтерія", "Звіти за квартал", "Кадри", "Заяви на відпустку"})
        layout->addWidget(new QLabel(QString::fromUtf8(row), &window));
    window.resize(531, 374);
    window.show();
    return application.exec();
}
