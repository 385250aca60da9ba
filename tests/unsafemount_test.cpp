// SPDX-License-Identifier: GPL-3.0-or-later
// A catalog on a mount that takes no writes from this workstation (sshfs
// without dir_cache=no, whose cache could hand a writer a replaced file's old
// contents): the load tells the user once, with the mount and the option to
// add; each write there is refused shortly, naming its directory; reading
// works. The mount is played by a file layer that says so of one directory
// tree; the real one is shown through a real server by the share tests.
#include "app/enduserfm.h"
#include "catalog/catalogcache.h"
#include "dialogs/newnamefold.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "support/appfixture.h"
#include "support/failingfileops.h"
#include "support/modal.h"
#include "support/outcome.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <atomic>

namespace {

using namespace testing_support;
namespace s = testing_support::standard;
using widgets::BoxKind;

// Says of every directory under `root` that it lies on `mount`.
class UnsafeMountOps : public platform::ForwardingFileOps {
  public:
    explicit UnsafeMountOps(const QString& root)
        : ForwardingFileOps(platform::routedfileops()),
          root(root), mount{QDir::cleanPath(root), QStringLiteral("office:/srv/catalog"),
                            QStringLiteral("sshfs"), QStringLiteral("dir_cache=no")} {}
    std::optional<platform::UnsafeMount> unsafemount(const QString& dir) override {
        ++asked;
        if (on && dir.startsWith(root)) return mount;
        return ForwardingFileOps::unsafemount(dir);
    }

    const QString root;
    const platform::UnsafeMount mount;
    bool on = true;
    std::atomic<int> asked{0};
};

class Installed {
  public:
    explicit Installed(platform::FileOps& ops) : m_previous(platform::setfileops(&ops)) {}
    ~Installed() { platform::setfileops(m_previous); }

  private:
    platform::FileOps* m_previous;
};

const QString warning =
    QStringLiteral("Запис у %1 (office:/srv/catalog) вимкнено: sshfs змонтовано без параметра "
                   "dir_cache=no, і його кеш може повернути старий вміст файлу, тож зміни "
                   "інших робочих місць загубилися б. Змонтуйте цей диск знову з -o "
                   "dir_cache=no; переглядати каталог можна й так.");

// The load names the mount once, however many of its folders it read, and
// asks the file layer once per file system, not once per directory.
TEST(UnsafeMount, TheLoadNamesTheMountOnce) {
    TempDir dir;
    CatalogBuilder(dir).standard();
    UnsafeMountOps ops(dir.path());
    const Installed installed(ops);
    catalog::CatalogCache cache;
    platform::TreeData tree;
    catalog::PathIndex paths;
    cache.load(dir.path(), tree, paths);
    ASSERT_EQ(cache.unsafemounts().size(), 1u);
    EXPECT_EQ(cache.unsafemounts()[0], ops.mount);
    EXPECT_EQ(platform::unsafemountwarning(ops.mount), warning.arg(QDir::cleanPath(dir.path())));
    EXPECT_EQ(ops.asked.load(), 1);
    EXPECT_EQ(tree.size(), 8); // read as ever

    ops.on = false; // remade with the option
    cache.load(dir.path(), tree, paths);
    EXPECT_TRUE(cache.unsafemounts().empty());
}

// A write there is refused before anything is taken or written, with the
// short refusal that names the directory and the missing option; reading
// still works.
TEST(UnsafeMount, AWriteThereIsRefusedShortlyAndReadingWorks) {
    TempDir dir;
    CatalogBuilder(dir).standard();
    const QByteArray before = dir.read("cab1/F1/DOC.INI");
    UnsafeMountOps ops(dir.path());
    const Installed installed(ops);
    platform::TIniFile ini(dir.path("cab1/F1/DOC.INI"));
    QString message;
    try {
        ini.WriteString("a.txt", "Description", "Змінено");
    } catch (const platform::WriteRefused& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith("Запис у " + dir.path("cab1/F1")));
    EXPECT_TRUE(message.endsWith(QStringLiteral(" вимкнено: %1 змонтовано без параметра "
                                                "dir_cache=no.")
                                     .arg(QDir::cleanPath(dir.path()))))
        << message.toStdString();
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), before);
    EXPECT_EQ(dir.entries("cab1/F1"), QStringList({"DOC.INI", "a.txt", "b.txt"}));
    EXPECT_EQ(ini.ReadString("a.txt", "Description", {}), QStringLiteral("Річний звіт"));
}

// A copy only reads its source: out of such a mount it runs; into one it is
// refused, naming the destination.
TEST(UnsafeMount, ACopyOutOfItRunsAndIntoItIsRefused) {
    TempDir dir;
    CatalogBuilder(dir).standard();
    UnsafeMountOps ops(dir.path("cab1/"));
    const Installed installed(ops);
    EXPECT_EQ(answer([&] {
                  return operations::copydocument({dir.path("cab1/F1/"), "a.txt"}, "Річний звіт",
                                                  dir.path("cab2/G1/"));
              }).toStdString(),
              "done");
    EXPECT_TRUE(dir.exists("cab2/G1/a.txt"));
    const QByteArray before = dir.read("cab1/F1/DOC.INI");
    EXPECT_EQ(
        answer([&] {
            return operations::copydocument({dir.path("cab2/G1/"), "c.txt"}, "Заява на відпустку",
                                            dir.path("cab1/F1/"));
        }).toStdString(),
        ("error: " + platform::unsafemountrefusal(dir.path("cab1/F1/"), ops.mount)).toStdString());
    EXPECT_EQ(dir.read("cab1/F1/DOC.INI"), before);
    EXPECT_FALSE(dir.exists("cab1/F1/c.txt"));
}

class UnsafeMountWindow : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        ops = std::make_unique<UnsafeMountOps>(dir.path());
        previous = platform::setfileops(ops.get());
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::setfileops(previous);
    }
    std::unique_ptr<UnsafeMountOps> ops;
    platform::FileOps* previous = nullptr;
};

// The main window tells of the mount after the first load; a refused command
// gives only its short refusal, and the rebuild after it does not tell the
// mount again. A mount remade with the option and then without it again is
// told again.
TEST_F(UnsafeMountWindow, TheUserIsToldOncePerMountAndEachWriteIsRefusedShortly) {
    const QString told = warning.arg(QDir::cleanPath(dir.path()));
    boxes->expect(BoxKind::Warning, told);
    start();
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_EQ(treelines().size(), 8);
    // The snapshot reads nothing before it is written over: it is written.
    EXPECT_TRUE(dir.exists("treelook.dat"));

    const QByteArray before = dir.read("cab1/FOLDER.INI");
    boxes->expect(BoxKind::Error, platform::unsafemountrefusal(dir.path("cab1/"), ops->mount));
    boxes->allowany(); // a second warning is caught below, not by the script
    WhenModal typing(Form6, [] {
        Form6->Edit1->clear();
        Form6->Edit1->insert(QStringLiteral("Протоколи"));
        QTest::keyClick(Form6->Edit1, Qt::Key_Return);
    });
    Form1->TreeView1->select(s::cabinet1);
    widgets::dispatch([] { Form1->N6Click(); }); // new folder, as the menu runs it
    EXPECT_EQ(typing.times(), 1);
    EXPECT_EQ(boxes->pending(), 0);
    EXPECT_EQ(dir.read("cab1/FOLDER.INI"), before);
    Form1->updatetree();
    EXPECT_EQ(boxes->shown().size(), 2u);

    ops->on = false;
    Form1->updatetree();
    EXPECT_EQ(boxes->shown().size(), 2u);
    ops->on = true;
    Form1->updatetree();
    ASSERT_EQ(boxes->shown().size(), 3u);
    EXPECT_EQ(boxes->shown().back().text, told);
}

} // namespace
