// The main window's tree: selection, clicks, new arrivals, dragging out.
#include "app/enduserfm.h"

#include "catalog/catalogpaths.h"
#include "platform/cp1251.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "widgets/msgbox.h"
#include "platform/shellopen.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QGuiApplication>
#include <QSet>
#include <cstdlib>

namespace {

// A file name that an INI section can hold and give back unchanged: cp1251,
// one line, no ']' and no blanks at its ends (the reader trims them).
bool fitsinsection(const QString& name) {
    return platform::cp1251::encodable(name) && !name.contains(QLatin1Char(']')) &&
           !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')) &&
           name == name.trimmed();
}

QString arrivaldescription(const QString& file) {
    // The c of "cтвор" is the Latin c.
    return QStringLiteral("НОВИЙ ДОКУМЕНТ cтвор.-") +
           platform::datetimetext(platform::filestamp(file)) + QStringLiteral(" пост. ") +
           platform::datetimetext(platform::now());
}

} // namespace

void TForm1::TreeView1Change() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    switch (TreeView1->level(i)) {
    case 0:
        StatusBar1->settext(0, TreeView1->text(i));
        break;
    case 1:
        StatusBar1->settext(1, TreeView1->text(i));
        StatusBar1->settext(0, TreeView1->text(TreeView1->parentof(i)));
        break;
    default:
        break;
    }
}

void TForm1::followselection() {
    const int i = TreeView1->selected();
    if (i < 0 || (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    QString shown;
    try {
        switch (TreeView1->level(i)) {
        case 1:
            shown = QString::number(documentcount(pathlist.at(i)));
            break;
        case 2:
            shown = platform::datetimetext(platform::filestamp(pathlist.at(i)));
            break;
        default:
            break;
        }
    } catch (const platform::Error&) {
        shown.clear(); // not worth a box on every arrow key
    }
    StatusBar1->settext(2, shown);
}

int TForm1::documentcount(const QString& folder) {
    FileListBox1.SetDirectory(folder);
    int documents = 0;
    for (const QString& name : FileListBox1.Items())
        if (!catalog::isdocini(name)) ++documents;
    return documents;
}

void TForm1::TreeView1Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    switch (TreeView1->level(i)) {
    case 0:
        StatusBar1->settext(2, QString());
        break;
    case 1: {
        // The folder is taken before looknew: its rebuild rereads a catalog
        // that another program may have changed meanwhile.
        const QString folder = pathlist.at(i);
        looknew();
        StatusBar1->settext(2, QString::number(documentcount(folder)));
        break;
    }
    case 2:
        StatusBar1->settext(2, platform::datetimetext(platform::filestamp(pathlist.at(i))));
        break;
    default:
        break;
    }
}

void TForm1::TreeView1DblClick() {
    const int i = TreeView1->selected();
    if (i < 0 || TreeView1->level(i) != 2) return;
    const QString path = pathlist.at(i);
    platform::launchfile(platform::namepart(path), QString(), platform::dirpart(path),
                         platform::SW_SHOW);
}

void TForm1::looknew() {
    const int i = TreeView1->selected();
    const QString folder = pathlist.at(i);
    platform::TIniFile ini(catalog::docinipath(platform::dirpart(folder)));
    FileListBox1.SetDirectory(folder);
    const QStringList files = FileListBox1.Items();
    if (files.isEmpty()) return;

    QStringList sections;
    ini.ReadSections(sections);
    QSet<QString> known;
    for (const QString& s : sections)
        known.insert(s.toCaseFolded());

    // All arrivals go into DOC.INI in one write: a thousand scanned pages
    // dropped into a folder cost one rewrite of the file, not a thousand.
    QList<platform::IniEntry> arrivals;
    QStringList unfit;
    for (const QString& name : files) {
        if (catalog::isdocini(name) || known.contains(name.toCaseFolded())) continue;
        if (!fitsinsection(name)) {
            unfit.append(name);
            continue;
        }
        arrivals.append({name, QStringLiteral("Description"), arrivaldescription(folder + name)});
        known.insert(name.toCaseFolded());
    }
    ini.WriteStrings(arrivals);
    if (!arrivals.isEmpty()) {
        updatetree();
        widgets::warning(QStringLiteral("В ПАПКУ ПОСТУПИЛИ НОВІ ДОКУМЕНТИ"));
    }
    if (!unfit.isEmpty())
        widgets::warning(
            QStringLiteral("НЕ ВДАЛОСЯ ЗАРЕЄСТРУВАТИ В ПАПЦІ ФАЙЛИ, НАЗВУ ЯКИХ НЕ МОЖНА ЗАПИСАТИ В "
                           "КАТАЛОГ:\n%1\nПЕРЕЙМЕНУЙТЕ ЇХ, ЩОБ ВОНИ З'ЯВИЛИСЯ В ПАПЦІ.")
                .arg(unfit.join(QLatin1Char('\n'))));
}

void TForm1::TreeView1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    dragorigin = QPoint(x, y);
}

void TForm1::TreeView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x,
                                int y) {
    const int i = TreeView1->selected();
    if (i < 0 || TreeView1->level(i) != 2) return;
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton) return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
    if (std::abs(dragorigin.x() - x) < 10 && std::abs(dragorigin.y() - y) < 10) return;
    DropFileSource1.Files = QStringList{pathlist.at(i)};
    DropFileSource1.Execute(TreeView1);
}
