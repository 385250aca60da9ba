// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped onto the main tree from a file manager: onto a folder they are
// copied in and registered at once, all or nothing; elsewhere nothing happens.
#include "app/enduserfm.h"
#include "operations/operations.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/files.h"
#include "support/outcome.h"
#include "widgets/filedrop.h"
#include "widgets/treeview.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <cerrno>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

// The warning that appears when new documents are found in a folder. A successful drop registers
// its files the same way, so it raises this text too.
const QString arrived = QStringLiteral("В ПАПКУ ПОСТУПИЛИ НОВІ ДОКУМЕНТИ");

// Sends drops to the main tree as Qt delivers them. outside() makes the source files, drop() plays
// the whole drag, and the tests then compare the catalog directory with its earlier state.
class FileDrop : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        start();
        // Both levels are opened because drop() aims at the middle of a row, and a row inside a
        // collapsed node has no rectangle to aim at.
        Form1->TreeView1->setexpanded(s::cabinet1, true);
        Form1->TreeView1->setexpanded(s::folderF1, true);
    }
    // Files laid out outside the catalog, as a file manager's window shows them.
    QStringList outside(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            // Each file contains its own name, so a copy can be checked for the right contents
            // without keeping a table.
            other.write(name, name.toUtf8());
            paths.append(other.path(name));
        }
        return paths;
    }
    // Drags `paths` in from another application and drops them onto `node`,
    // as the window system delivers it; whether the tree took the drop.
    bool drop(int node, const QStringList& paths) {
        // Item views receive drag events on their viewport, and the rectangle of a row is given in
        // the viewport's coordinates.
        QWidget* viewport = Form1->TreeView1->viewport();
        const QPoint at = Form1->TreeView1->visualRect(Form1->TreeView1->modelindex(node)).center();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data.setUrls(urls);
        // Enter, move and drop are sent in the order of a real drag. The source offers both copy
        // and move, so the tree itself has to settle on one.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        // A drop counts as taken only when it is accepted as a copy. With a move, the other
        // application could delete its files afterwards.
        const bool taken = dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
        QCoreApplication::processEvents(); // the drop is handled once it has ended
        return taken;
    }

    // The sources have their own directory, so a snapshot of dir covers the catalog alone.
    TempDir other;
};

TEST_F(FileDrop, ThreeFilesDroppedOntoAFolderAreCopiedAndRegistered) {
    const QStringList files = outside({"один.txt", "два.pdf", "три"});
    boxes->expect(BoxKind::Warning, arrived);
    EXPECT_TRUE(drop(s::folderF1, files));
    EXPECT_EQ(boxes->pending(), 0);
    for (const QString& name : files) {
        EXPECT_EQ(dir.read("cab1/F1/" + QFileInfo(name).fileName()),
                  QFileInfo(name).fileName().toUtf8());
        EXPECT_TRUE(QFileInfo::exists(name)) << "the source stays";
    }
    const QString docini = dir.readtext("cab1/F1/DOC.INI");
    EXPECT_EQ(docini.count(QStringLiteral("Description=НОВИЙ ДОКУМЕНТ cтвор.-")), 3)
        << docini.toStdString();
    // Registered at once: the rebuilt tree shows them after the folder's documents.
    QStringList folder;
    // The new documents take the three rows right after docB. They are counted by filter, as their
    // order among themselves does not matter here.
    for (int i = s::docB + 1; i < s::docB + 4; ++i)
        folder << Form1->TreeView1->text(i);
    EXPECT_EQ(folder.filter(QStringLiteral("НОВИЙ ДОКУМЕНТ")).size(), 3);
    // The catalog starts with eight nodes, each with its path, and the drop adds three.
    EXPECT_EQ(pathlist.size(), 8 + 3);
}

TEST_F(FileDrop, ADropWithADirectoryOrATakenNameIsRefusedWithNothingChanged) {
    other.mkdir("a folder");
    struct Case {
        const char* what;
        QStringList paths;
        QString text;
    };
    const QString nofiles = "У ПАПКУ МОЖНА ПОКЛАСТИ ЛИШЕ ФАЙЛИ, НЕ ТЕКИ Й НЕ ПРИХОВАНІ ФАЙЛИ:";
    const QString taken = "У ПАПЦІ ВЖЕ Є ДОКУМЕНТИ З ТАКИМИ НАЗВАМИ ФАЙЛІВ:";
    const QString none = "\rНІЧОГО НЕ СКОПІЙОВАНО";
    // Each message is a heading, the names at fault each after a \r, and the closing line. Sound
    // files such as x.txt are not named, yet they are not copied either. A.TXT collides with a.txt
    // because case is ignored, and doc.ini with DOC.INI for the same reason.
    const std::vector<Case> cases = {
        {"a directory among files", outside({"x.txt"}) << other.path("a folder"),
         nofiles + "\ra folder" + none},
        {"a device", {"/dev/null"}, nofiles + "\rnull" + none},
        {"a hidden file", outside({".hidden"}), nofiles + "\r.hidden" + none},
        {"a name of the folder, in another case", outside({"y.txt", "A.TXT"}),
         taken + "\rA.TXT" + none},
        {"the folder's catalog file", outside({"doc.ini"}), taken + "\rdoc.ini" + none},
        {"a name no catalog section can hold", outside({"z.txt", "日本.txt", "a]b.txt"}),
         "НАЗВИ ЦИХ ФАЙЛІВ НЕ МОЖНА ЗАПИСАТИ В КАТАЛОГ, ПЕРЕЙМЕНУЙТЕ ЇХ:\r日本.txt\ra]b.txt" +
             none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileTree before = filetree(dir.path());
        boxes->expect(BoxKind::Warning, c.text);
        // The tree takes the drop, since the target is a folder. The refusal comes later, when the
        // paths are looked at.
        EXPECT_TRUE(drop(s::folderF1, c.paths));
        EXPECT_EQ(boxes->pending(), 0);
        EXPECT_EQ(filetree(dir.path()), before);
    }
}

TEST_F(FileDrop, ADropOntoADocumentOrACabinetDoesNothing) {
    const QStringList files = outside({"x.txt"});
    const FileTree before = filetree(dir.path());
    // Here the drop is already refused during the drag, so the other application learns that
    // nothing was taken.
    EXPECT_FALSE(drop(s::docA, files));
    EXPECT_FALSE(drop(s::cabinet1, files));
    Form1->TreeView1DragDrop(s::docA, files); // nor when the handler is asked directly
    Form1->TreeView1DragDrop(s::cabinet2, files);
    EXPECT_EQ(filetree(dir.path()), before);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FileDrop, ACopyFailingMidwayTakesBackTheCopiesMade) {
    const QStringList files = outside({"1.txt", "2.txt", "3.txt"});
    const FileTree before = filetree(dir.path());
    platform::ScopedFailingFileOps failing;
    // The rule applies only to paths with 3.txt, so the first two files are really copied before
    // the third fails as on a full disk.
    failing->fail(platform::FailingFileOps::Op::CopyNoReplace, ENOSPC, "3.txt");
    EXPECT_EQ(answer([&] { return operations::copyfilesin(dir.path("cab1/F1/"), files); }),
              "ПОМИЛКА КОПІЮВАННЯ");
    // The failed call is counted too: two copies and the failure make 3. The unchanged tree below
    // shows that the two copies were removed again.
    EXPECT_EQ(failing->calls(platform::FailingFileOps::Op::CopyNoReplace), 3);
    EXPECT_EQ(filetree(dir.path()), before);
}

TEST(DroppedPaths, LocalFilesByPathOthersAsTheyAre) {
    QMimeData data;
    // The percent sign and the Cyrillic letters are encoded inside the URL and must come back as
    // the plain path. The web address has no local path and stays whole.
    data.setUrls({QUrl::fromLocalFile("/srv/звіт 1%.txt"), QUrl("https://server/a.txt")});
    EXPECT_EQ(widgets::droppedpaths(&data),
              QStringList({"/srv/звіт 1%.txt", "https://server/a.txt"}));
}

} // namespace
