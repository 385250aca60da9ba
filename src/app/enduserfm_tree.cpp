// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tree: selection, clicks, new arrivals, dragging out.
#include "app/enduserfm.h"

#include "catalog/arrivals.h"
#include "catalog/catalogpaths.h"
#include "desktop/shellopen.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/filestamp.h"
#include "storage/inifile.h"
#include "widgets/msgbox.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QGuiApplication>
#include <cstdlib>

// Names the place in the first two panels: a folder fills both, its cabinet's name coming from its
// parent node, while a cabinet writes only panel 0. Panel 2 belongs to followselection and the
// click handlers.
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
    // While the left button is down the panel is left to TreeView1Click, which may also register
    // arrivals; here a folder is only counted.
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
    // Written once for every level, so a cabinet or a failed read blanks the panel instead of
    // leaving the previous node's text.
    StatusBar1->settext(2, shown);
}

// Counts the names in the list box, not the tree's nodes, so files not yet registered can be
// included. Of four names, one of them accepted by isdocini, the result is 3. FileListBox1 stays
// on this folder afterwards.
int TForm1::documentcount(const QString& folder) {
    FileListBox1.SetDirectory(folder);
    int documents = 0;
    for (const QString& name : FileListBox1.Items())
        if (!catalog::isdocini(name)) ++documents;
    return documents;
}

// Unlike followselection, this lets a failed file stamp reach the caller, and a click on a folder
// does more than count: looknew registers what has arrived.
void TForm1::TreeView1Click() {
    const int i = TreeView1->selected();
    if (i < 0) return;
    switch (TreeView1->level(i)) {
    case 0:
        StatusBar1->settext(2, QString());
        break;
    case 1:
        looknew(i);
        break;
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
    const QString name = platform::namepart(path);
    // The file goes as a bare name with its folder as the directory. The callback holds its own
    // copies of the name and the failure handler, so it reads neither i nor pathlist itself.
    platform::launchfile(name, QString(), platform::dirpart(path), platform::SW_SHOW,
                         [failed = cannotopen(i), name](platform::OpenFailure why) {
                             failed(platform::openfailuretext(why, name));
                         });
}

void TForm1::looknew(int i, std::shared_ptr<const operations::UndoRecord> joinedto) {
    const operations::ArrivalsOutcome outcome = operations::registerarrivals(pathlist.at(i));
    // An earlier command's record passed as joinedto is merged with that of the arrivals, so one
    // undo takes back both; with neither present the history is untouched.
    if (outcome.undo || joinedto) keepundo(operations::joined(joinedto, outcome.undo));
    // The one reload, after all that reads the tree and pathlist; the count
    // follows it, as a reload puts the panels back to their resting texts.
    if (outcome.rebuild) updatetree();
    StatusBar1->settext(2, QString::number(outcome.documents));
    // The boxes come last, when the tree and the count already show the result.
    tellarrivals(outcome.arrivals);
}

// The three lists are told independently: two new entries and one unfit name give two boxes, and
// empty lists give none.
void TForm1::tellarrivals(const catalog::Arrivals& arrivals) {
    if (!arrivals.entries.isEmpty())
        widgets::warning(QStringLiteral("В ПАПКУ ПОСТУПИЛИ НОВІ ДОКУМЕНТИ"));
    if (!arrivals.unfit.isEmpty())
        widgets::warning(
            QStringLiteral("НЕ ВДАЛОСЯ ЗАРЕЄСТРУВАТИ В ПАПЦІ ФАЙЛИ, НАЗВУ ЯКИХ НЕ МОЖНА ЗАПИСАТИ В "
                           "КАТАЛОГ:\n%1\nПЕРЕЙМЕНУЙТЕ ЇХ, ЩОБ ВОНИ З'ЯВИЛИСЯ В ПАПЦІ.")
                .arg(arrivals.unfit.join(QLatin1Char('\n'))));
    if (!arrivals.gone.isEmpty())
        widgets::warning(
            QStringLiteral("НЕ ЗАРЕЄСТРОВАНО ФАЙЛИ, ЯКИХ ТИМ ЧАСОМ НЕ СТАЛО В ПАПЦІ:\n%1")
                .arg(arrivals.gone.join(QLatin1Char('\n'))));
}

// The press point is the origin from which TreeView1MouseMove measures the drag.
void TForm1::TreeView1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    dragorigin = QPoint(x, y);
}

void TForm1::TreeView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x,
                                int y) {
    const int i = TreeView1->selected();
    if (i < 0 || TreeView1->level(i) != 2) return;
    // An exact comparison, so holding both buttons starts no drag.
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton) return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
    const int far = widgets::TTreeView::dragdistance;
    // Each axis is measured separately: with a distance of d, moving d - 1 both across and down is
    // still a click, while d along either one starts the drag.
    if (std::abs(dragorigin.x() - x) < far && std::abs(dragorigin.y() - y) < far) return;
    DropFileSource1.Files = QStringList{pathlist.at(i)};
    DropFileSource1.Execute(TreeView1);
}
