// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
#include "catalog/catalogcache.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/fileops_posix.h"
#include "storage/paths.h"
#include "storage/snapshot.h"
#include "support/failingfileops.h"
#include "support/referenceload.h"
#include "support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

namespace {

using testing_support::TempDir;
using Op = platform::FailingFileOps::Op;

// What a load gives, in one comparable text: every node with its path, then
// the snapshot.
struct Loaded {
    QStringList nodes;
    QByteArray snapshot;
    bool operator==(const Loaded&) const = default;
};

Loaded describe(const platform::TreeData& tree, const catalog::PathIndex& paths,
                const QByteArray& snapshot) {
    Loaded out;
    EXPECT_EQ(tree.size(), paths.size());
    for (int i = 0; i < tree.size(); ++i) {
        const platform::TreeNode& n = tree[i];
        out.nodes << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(n.level)
                         .arg(n.parent)
                         .arg(n.image)
                         .arg(n.selectedimage)
                         .arg(tree.text(i), paths.directory(i), paths.name(i));
    }
    out.snapshot = snapshot;
    EXPECT_EQ(snapshot, platform::snapshottext(tree)) << "the snapshot is the tree's";
    // An index made with the nodes is the one the view would build.
    if (tree.indexready()) {
        platform::TreeIndex built;
        platform::buildindex(tree, built);
        EXPECT_TRUE(tree.indexstorage() == built) << "the loader's index of the nodes";
    }
    return out;
}

// What a load must give: every file read at its turn, one after another,
// with nothing kept, by a plain builder of its own.
Loaded freshload(const QString& programdir) {
    platform::TreeData tree;
    catalog::PathIndex paths;
    testing_support::referenceload(programdir, tree, paths);
    return describe(tree, paths, platform::snapshottext(tree));
}

class CatalogCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::setprogramdir(dir.path()); }
    void TearDown() override { catalog::CatalogCache::setracywindow(0); }

    Loaded load() {
        cache.load(dir.path(), tree, paths);
        return describe(tree, paths, cache.snapshot());
    }
    // The first look at files just written cannot show that their file
    // system's clock has gone past their times (it has just stamped them), a
    // second look can: with a short racy window they are kept from then on.
    Loaded loadtwice() {
        load();
        return load();
    }

    TempDir dir;
    catalog::CatalogCache cache;
    platform::TreeData tree;
    catalog::PathIndex paths;
};

// ---- the property: after any edit behind the program's back, a rebuild
// gives what a fresh program's full load gives ----

// A catalog on disk that a seeded random sequence edits the way other
// programs and users do.
class Editor {
  public:
    Editor(const TempDir& dir, unsigned seed) : m_dir(dir), m_random(seed) {
        m_dir.writetext("bookcase.ini", "[1]\nDescription=Шафа А\nPath=" + m_dir.path() +
                                            "cabA/\n[2]\nDescription=Шафа Б\nPath=cabB/\n"
                                            "[3]\nDescription=Знову А\nPath=" +
                                            m_dir.path() + "cabA/\n");
        for (const char* cab : {"cabA", "cabB"}) {
            QString folders;
            for (int f = 0; f < 4; ++f) {
                const QString name = QStringLiteral("F%1").arg(f);
                folders += QStringLiteral("[%1]\nDescription=Папка %1\n").arg(name);
                QString docs;
                for (int d = 0; d < 3; ++d)
                    docs += QStringLiteral("[d%1.txt]\nDescription=Документ %1\n").arg(d);
                m_dir.writetext(QStringLiteral("%1/%2/DOC.INI").arg(cab, name), docs);
            }
            m_dir.writetext(QStringLiteral("%1/FOLDER.INI").arg(cab), folders);
        }
    }

    // One edit; returns what it did, for the failure message.
    QString step() {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return editini();
        case 4:
            return removefile();
        case 5:
            return recreatefile();
        case 6:
            return renamedir();
        case 7:
            return changecase();
        case 8:
            return makedir();
        default:
            return touch();
        }
    }

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Every file and directory under the program directory but the snapshot.
    QStringList all(bool dirs) const {
        QStringList out;
        QDirIterator it(m_dir.path(), (dirs ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith("treelook.dat")) out << path;
        }
        out.sort();
        return out;
    }

    QString any(bool dirs) {
        const QStringList list = all(dirs);
        return list.isEmpty() ? QString() : list[pick(int(list.size()))];
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // In place (same inode) or by a replacing rename (a new one), at random.
    void write(const QString& path, const QByteArray& bytes) {
        if (pick(2) == 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else {
            const QString temporary = path + ".new";
            QFile f(temporary);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(),
                                  QFile::encodeName(path).constData()),
                      0);
        }
    }

    static std::filesystem::path fspath(const QString& path) {
        return std::filesystem::path(QFile::encodeName(path).toStdString());
    }

    // Sections as [name] + lines, so edits keep the file readable.
    static QList<QByteArrayList> sections(const QByteArray& bytes) {
        QList<QByteArrayList> out;
        for (const QByteArray& line : bytes.split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            if (l.isEmpty()) continue;
            if (l.startsWith('[') || out.isEmpty()) out.append(QByteArrayList());
            out.last().append(l);
        }
        return out;
    }

    static QByteArray join(const QList<QByteArrayList>& secs) {
        QByteArray out;
        for (const QByteArrayList& s : secs)
            for (const QByteArray& l : s)
                out += l + "\r\n";
        return out;
    }

    QString editini() {
        const QString path = any(false);
        if (path.isEmpty()) return "nothing";
        const QByteArray before = read(path);
        QList<QByteArrayList> secs = sections(before);
        const auto oldtime = std::filesystem::last_write_time(fspath(path));
        QString what;
        const int n = int(secs.size());
        switch (pick(6)) {
        case 0: { // a section added (a file name, a folder directory name, a cabinet)
            const QByteArray name = QByteArray(pick(2) ? "F" : "d") + QByteArray::number(pick(8)) +
                                    (pick(3) == 0 ? ".txt" : "");
            QByteArrayList s{"[" + name + "]",
                             "Description=" + *platform::cp1251::encode(
                                                  QStringLiteral("Нова %1").arg(pick(100)))};
            if (path.endsWith("bookcase.ini"))
                s.append("Path=cab" + QByteArray(pick(2) ? "A/" : "B/"));
            secs.insert(n == 0 ? 0 : pick(n + 1), s);
            what = "section added";
            break;
        }
        case 1:
            if (n > 0) secs.removeAt(pick(n));
            what = "section removed";
            break;
        case 2:
            if (n > 1) secs.swapItemsAt(pick(n), pick(n));
            what = "sections reordered";
            break;
        case 3: // a value of another size
            if (n > 0) {
                QByteArrayList& s = secs[pick(n)];
                if (s.size() > 1) s[1] += "+";
            }
            what = "value longer";
            break;
        default: { // the same size: one letter of a value changed
            if (n > 0) {
                QByteArrayList& s = secs[pick(n)];
                if (s.size() > 1 && !s[1].isEmpty()) {
                    QByteArray& line = s[1];
                    char& c = line[line.size() - 1];
                    c = c == 'x' ? 'y' : 'x';
                }
            }
            what = "value of the same size";
            break;
        }
        }
        write(path, join(secs));
        if (pick(2) == 0) { // and the modification time set back, to the nanosecond
            std::filesystem::last_write_time(fspath(path), oldtime);
            what += ", time set back";
        }
        return what + ": " + path;
    }

    QString removefile() {
        const QString path = any(false);
        if (path.isEmpty()) return "nothing";
        m_removed.append({path, read(path)});
        QFile::remove(path);
        return "removed " + path;
    }

    QString recreatefile() {
        if (m_removed.isEmpty()) return "nothing";
        const auto [path, bytes] = m_removed.takeAt(pick(int(m_removed.size())));
        if (!QFileInfo(path).absoluteDir().exists() || QFile::exists(path)) return "nothing";
        write(path, bytes);
        return "re-created " + path;
    }

    QString renamedir() {
        const QString path = any(true);
        if (path.isEmpty()) return "nothing";
        const QFileInfo info(path);
        const QString names[] = {"F0", "F1", "F2", "F3", "F5", "cabA", "cabB", "cabC"};
        const QString target = info.path() + "/" + names[pick(8)];
        if (QFileInfo::exists(target)) return "nothing";
        QDir().rename(path, target);
        return "renamed " + path + " to " + target;
    }

    QString changecase() {
        const bool dirs = pick(2) == 0;
        const QString path = any(dirs);
        if (path.isEmpty()) return "nothing";
        const QFileInfo info(path);
        QString name = info.fileName();
        name = name == name.toUpper() ? name.toLower() : name.toUpper();
        const QString target = info.path() + "/" + name;
        if (QFileInfo::exists(target)) return "nothing";
        QDir().rename(path, target);
        return "case of " + path;
    }

    QString makedir() {
        const QString cab = pick(2) ? "cabA" : "cabB";
        const QString folder =
            QStringLiteral("%1/%2%3").arg(cab).arg(pick(2) ? "F" : "f").arg(pick(6));
        if (m_dir.exists(folder)) return "nothing";
        m_dir.writetext(folder + "/DOC.INI", QStringLiteral("[n.txt]\nDescription=Новий\n"));
        return "made " + folder;
    }

    // Rewritten with the same bytes and the old time: nothing to see.
    QString touch() {
        const QString path = any(false);
        if (path.isEmpty()) return "nothing";
        const auto oldtime = std::filesystem::last_write_time(fspath(path));
        write(path, read(path));
        std::filesystem::last_write_time(fspath(path), oldtime);
        return "rewritten unchanged " + path;
    }

    const TempDir& m_dir;
    std::mt19937 m_random;
    QList<QPair<QString, QByteArray>> m_removed;
};

// A file system seen through its own clock: every time it gives is offset
// from the local clock (a file server's clock running ahead or behind) and
// cut to whole seconds, as ext3, FAT, SFTP mounts and many shares give them.
class SkewedTimes : public platform::FailingFileOps {
  public:
    explicit SkewedTimes(qint64 offset)
        : FailingFileOps(platform::fileops()), m_offset(offset),
          m_previous(platform::setfileops(this)) {}
    ~SkewedTimes() override { platform::setfileops(m_previous); }
    std::optional<platform::FileInfo> stat(const QString& path) override {
        auto info = FailingFileOps::stat(path);
        if (info) skew(*info);
        return info;
    }
    std::optional<platform::FileContents> readwithinfo(const QString& path) override {
        auto contents = FailingFileOps::readwithinfo(path);
        if (contents) skew(contents->info);
        return contents;
    }

  private:
    void skew(platform::FileInfo& info) const {
        constexpr qint64 second = 1'000'000'000;
        for (qint64* t : {&info.mtimens, &info.ctimens}) {
            *t += m_offset;
            *t -= (*t % second + second) % second;
        }
    }
    qint64 m_offset;
    platform::FileOps* m_previous;
};

constexpr qint64 minute = 60'000'000'000;
const std::pair<const char*, qint64> clocks[] = {
    {"whole seconds", 0},
    {"a server clock 7 minutes behind, whole seconds", -7 * minute},
    {"a server clock 7 minutes ahead, whole seconds", 7 * minute},
};

// One program's run over a catalog that `seed` edits for `steps` steps:
// every rebuild must equal a fresh full load. Adds up the files read and
// reused. With `agedevery`, every that many steps the run first waits out
// `racywindow`, and the rebuild after the next one must read nothing: how
// many steps a window spans depends on the machine's speed, this does not.
void editandrebuild(unsigned seed, int steps, int& reused, int& read, int agedevery = 0,
                    qint64 racywindow = 0) {
    TempDir catalogdir;
    platform::setprogramdir(catalogdir.path());
    Editor editor(catalogdir, seed);
    catalog::CatalogCache run;
    platform::TreeData tree;
    catalog::PathIndex paths;
    for (int step = 0; step < steps; ++step) {
        const QString what = step == 0 ? QStringLiteral("first load") : editor.step();
        const bool aged = agedevery > 0 && step > 0 && step % agedevery == 0;
        if (aged) {
            // Files read while too recent are read once more when they have
            // aged; from the load after that on they come from the cache.
            std::this_thread::sleep_for(std::chrono::nanoseconds(racywindow) +
                                        std::chrono::milliseconds(5));
            run.load(catalogdir.path(), tree, paths);
        }
        run.load(catalogdir.path(), tree, paths);
        const Loaded rebuilt = describe(tree, paths, run.snapshot());
        reused += run.counts().filesreused;
        read += run.counts().filesread;
        if (aged) {
            EXPECT_EQ(run.counts().filesread, 0)
                << "seed " << seed << ", step " << step << ": the cache was bypassed";
        }
        const Loaded expected = freshload(catalogdir.path());
        ASSERT_EQ(rebuilt, expected)
            << "seed " << seed << ", step " << step << ": " << what.toStdString();
        if (step % 7 == 0) {
            run.writesnapshot(catalogdir.path("treelook.dat"));
            ASSERT_EQ(catalogdir.read("treelook.dat"), expected.snapshot)
                << "seed " << seed << ", step " << step;
        }
    }
}

int cachesteps() {
    const int steps = qEnvironmentVariableIntValue("FOLDARIUM_CACHE_STEPS");
    return steps > 0 ? steps : 3000;
}

TEST_F(CatalogCacheTest, RebuildAfterAnyEditEqualsAFreshFullLoad) {
    // Short enough that files age within a few steps, so most of every
    // rebuild comes from the cache; longer than the timestamp tick.
    constexpr qint64 window = 20'000'000;
    catalog::CatalogCache::setracywindow(window);
    constexpr int seeds = 4;
    int reused = 0, read = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed)
        ASSERT_NO_FATAL_FAILURE(
            editandrebuild(seed, cachesteps() / seeds, reused, read, 50, window));
    platform::setprogramdir(dir.path());
    // The cache was really used, not only bypassed.
    EXPECT_GT(reused, 0);
}

TEST_F(CatalogCacheTest, RebuildAfterAnyEditEqualsAFreshFullLoadWhateverTheServerClock) {
    // The racy window as in use, more than the one-second tick: edits come
    // far faster than files age, so this shows above all that none is missed.
    for (const auto& [name, offset] : clocks) {
        SCOPED_TRACE(name);
        SkewedTimes times(offset);
        int reused = 0, read = 0;
        for (unsigned seed = 11; seed <= 12; ++seed)
            ASSERT_NO_FATAL_FAILURE(editandrebuild(seed, cachesteps() / 12, reused, read));
    }
    platform::setprogramdir(dir.path());
}

// ---- what is trusted and what is read again ----

TEST_F(CatalogCacheTest, AChangeWithinOneTimestampTickIsSeen) {
    // A same-size rewrite in place within the tick of the load that read the
    // file leaves every field of its key as it was: only the racy window makes
    // the next load read it again, judged by the file system's own clock
    // however far the local one is from it.
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n");
    const QString docini = dir.path("c/F/DOC.INI");
    for (const auto& [name, offset] : clocks) {
        SCOPED_TRACE(name);
        SkewedTimes times(offset);
        catalog::CatalogCache run;
        int collisions = 0;
        for (char letter = 'a'; letter < 'k'; letter += 2) {
            dir.write("c/F/DOC.INI", QByteArray("[d.txt]\r\nDescription=") + letter + "\r\n");
            run.load(dir.path(), tree, paths);
            const auto before = times.stat(docini);
            dir.write("c/F/DOC.INI",
                      QByteArray("[d.txt]\r\nDescription=") + char(letter + 1) + "\r\n");
            const auto after = times.stat(docini);
            ASSERT_TRUE(before && after);
            collisions += before->ctimens == after->ctimens && before->mtimens == after->mtimens;
            run.load(dir.path(), tree, paths);
            ASSERT_EQ(tree.text(2), QString(QChar(letter + 1)));
        }
        EXPECT_GT(collisions, 0); // the case was really there
    }
}

TEST_F(CatalogCacheTest, UnchangedAgedFilesAreNotReadAgain) {
    catalog::CatalogCache::setracywindow(1); // every file has aged
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n[G]\nDescription=Друга\n");
    dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=А\n");
    dir.writetext("c/G/DOC.INI", "[b.txt]\nDescription=Б\n");
    EXPECT_EQ(load(), freshload(dir.path()));
    EXPECT_EQ(cache.counts().filesread, 4);
    const Loaded first = load();

    platform::ScopedFailingFileOps counting;
    EXPECT_EQ(load(), first);
    EXPECT_EQ(cache.counts().filesread, 0);
    EXPECT_EQ(cache.counts().filesreused, 4);
    EXPECT_EQ(counting->calls(Op::ReadAll) + counting->calls(Op::ReadWithInfo), 0);
    EXPECT_EQ(counting->calls(Op::Stat), 4); // once per file, nothing else

    dir.writetext("c/G/DOC.INI", "[b.txt]\nDescription=Інше\n");
    const Loaded changed = load();
    EXPECT_EQ(cache.counts().filesread, 1);
    EXPECT_EQ(changed, freshload(dir.path()));
    EXPECT_NE(changed, first);
}

// The questions a load asks the file layer, each a round trip on a file
// server: a file read anew is opened once (its identity asked of the open
// file), a kept one is asked about by name once, and what a directory's kept
// listing told is asked again of the directory alone.
TEST_F(CatalogCacheTest, FileLayerCallsPerLoadAndRebuild) {
    catalog::CatalogCache::setracywindow(1);
    dir.writetext("bookcase.ini",
                  "[1]\nDescription=Шафа\nPath=c/\n[2]\nDescription=Друга\nPath=d/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Ф\n[G]\nDescription=Г\n[H]\nDescription=Х\n");
    dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=А\n");
    dir.mkdir("c/G");                                         // no DOC.INI
    dir.writetext("c/H/doc.ini", "[b.txt]\nDescription=Б\n"); // spelled in lower case
    dir.writetext("d/FOLDER.INI", "[K]\nDescription=К\n");
    dir.writetext("d/K/DOC.INI", "[c.txt]\nDescription=В\n");
    struct Calls {
        int stat, readwithinfo, readall, listdir;
        bool operator==(const Calls&) const = default;
    };
    const auto counted = [&] {
        platform::ScopedFailingFileOps counting;
        cache.load(dir.path(), tree, paths);
        return Calls{counting->calls(Op::Stat), counting->calls(Op::ReadWithInfo),
                     counting->calls(Op::ReadAll), counting->calls(Op::ListDir)};
    };
    // Six files opened and read; c/G/DOC.INI and c/H/DOC.INI opened in vain,
    // then the directories on the way to c/G/ and c/H/ asked about once each
    // (those of the program directory's path, c/, c/G/, c/H/) and c/G/ and
    // c/H/ listed.
    const int above = int(dir.path().count('/')) - 1;
    EXPECT_EQ(counted(), (Calls{above + 3, 8, 0, 2}));
    EXPECT_EQ(describe(tree, paths, cache.snapshot()), freshload(dir.path()));
    // Files written just before the first look are read again by the second.
    counted();
    // Each kept file asked about by name; c/G/ and c/H/ asked whether they
    // are as listed, which tells that c/G/ still has no DOC.INI and that
    // c/H/doc.ini is still the one to read.
    EXPECT_EQ(counted(), (Calls{6 + 2, 0, 0, 0}));
    dir.writetext("d/K/DOC.INI", "[c.txt]\nDescription=Інше\n");
    EXPECT_EQ(counted(), (Calls{6 + 2, 1, 0, 0}));
    EXPECT_EQ(describe(tree, paths, cache.snapshot()), freshload(dir.path()));
}

TEST_F(CatalogCacheTest, AFileThatCannotBeReadIsNeverServedFromTheCache) {
    catalog::CatalogCache::setracywindow(1);
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n");
    dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=А\n");
    EXPECT_EQ(loadtwice().nodes.size(), 3);
    {
        // Changed and unreadable: the folder is empty, as without a cache.
        platform::ScopedFailingFileOps failing;
        failing->fail(Op::ReadWithInfo, EIO, "DOC.INI");
        dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=Б\n");
        EXPECT_EQ(load().nodes.size(), 2);
        // And again on the next load: nothing was kept.
        EXPECT_EQ(load().nodes.size(), 2);
        EXPECT_EQ(failing->calls(Op::ReadWithInfo), 2);
    }
    // Readable again: read, not remembered as missing.
    const Loaded back = load();
    ASSERT_EQ(back.nodes.size(), 3);
    EXPECT_TRUE(back.nodes[2].contains(QStringLiteral("|Б|")));
}

// On a file server a DOC.INI open on another workstation may refuse a read
// for a moment: a first load that finds it listed asks again rather than show
// its folder empty. On a local disk the first answer stands.
TEST_F(CatalogCacheTest, AFileBusyForAMomentOnAFileServerIsReadOnceFree) {
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n");
    dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=А\n");
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "file server" : "local disk");
        cache.clear();
        platform::ScopedFailingFileOps failing;
        if (server) failing->lack(platform::posix::LacksOneStepReplace);
        failing->fail(Op::ReadWithInfo, EBUSY, "DOC.INI", 2);
        EXPECT_EQ(load().nodes.size(), server ? 3 : 2);
    }
}

// Files that a listing shows but that never open (not the user's to read) cost
// a load on a file server a bounded time in all, not a pause each.
TEST_F(CatalogCacheTest, FilesThatNeverOpenOnAFileServerAreAskedAgainWithinABudget) {
    constexpr int folders = 20;
    QString folderini;
    for (int f = 0; f < folders; ++f) {
        folderini += QStringLiteral("[F%1]\nDescription=Папка %1\n").arg(f);
        dir.writetext(QStringLiteral("c/F%1/DOC.INI").arg(f), "[a.txt]\nDescription=А\n");
    }
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", folderini);
    platform::ScopedFailingFileOps failing;
    failing->lack(platform::posix::LacksOneStepReplace);
    failing->fail(Op::ReadWithInfo, EACCES, "DOC.INI");
    EXPECT_EQ(load().nodes.size(), 1 + folders);
    EXPECT_LT(failing->calls(Op::ReadWithInfo), 2 * folders);
}

TEST_F(CatalogCacheTest, NamesResolvedWithoutRegardToCaseFollowRenames) {
    catalog::CatalogCache::setracywindow(1);
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/folder.ini", "[F]\nDescription=Папка\n");
    dir.writetext("c/f/doc.ini", "[a.txt]\nDescription=А\n");
    EXPECT_EQ(load().nodes.size(), 3);
    // Renamed to a name that no longer matches, then to one in another case.
    QDir().rename(dir.path("c/f"), dir.path("c/g"));
    EXPECT_EQ(load().nodes.size(), 2);
    QDir().rename(dir.path("c/g"), dir.path("c/F"));
    EXPECT_EQ(load().nodes.size(), 3);
    EXPECT_EQ(load(), freshload(dir.path()));
}

// ---- the snapshot ----

TEST_F(CatalogCacheTest, SnapshotIsWrittenOnlyWhenItsBytesChange) {
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n");
    const QString snapshot = dir.path("treelook.dat");
    struct Case {
        const char* name;
        std::function<void()> change;
        bool written;
    };
    const std::vector<Case> cases = {
        {"first load, no file", [] {}, true},
        {"nothing changed", [] {}, false},
        {"a description changed", [&] { dir.writetext("c/FOLDER.INI", "[F]\nDescription=Інша\n"); },
         true},
        {"nothing changed again", [] {}, false},
        {"the file changed by another program", [&] { dir.write("treelook.dat", "x"); }, true},
        {"the file removed", [&] { QFile::remove(snapshot); }, true},
        {"the same size, other bytes",
         [&] {
             QByteArray bytes = dir.read("treelook.dat");
             bytes[0] = char(bytes[0] ^ 1);
             dir.write("treelook.dat", bytes);
         },
         true},
        {"a folder added at the end",
         [&] { dir.writetext("c/FOLDER.INI", "[F]\nDescription=Інша\n[G]\nDescription=Друга\n"); },
         true},
        {"the last folder gone again, the rest as it was",
         [&] { dir.writetext("c/FOLDER.INI", "[F]\nDescription=Інша\n"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const Loaded loaded = load();
        cache.writesnapshot(snapshot);
        EXPECT_EQ(cache.counts().snapshotwritten, c.written);
        EXPECT_EQ(dir.read("treelook.dat"), loaded.snapshot);
    }
    // A new program run compares with the file its predecessor left.
    catalog::CatalogCache next;
    next.load(dir.path(), tree, paths);
    next.writesnapshot(snapshot);
    EXPECT_FALSE(next.counts().snapshotwritten);
}

TEST_F(CatalogCacheTest, ALoadWritesNothing) {
    dir.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=c/\n[2]\nPath=nowhere/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n[G]\n");
    dir.writetext("c/F/DOC.INI", "[a.txt]\nDescription=А\n");
    const QStringList before = dir.entries() + dir.entries("c") + dir.entries("c/F");
    platform::ScopedFailingFileOps counting;
    load();
    load();
    for (Op op : {Op::WriteNew, Op::RenameReplace, Op::RenameNoReplace, Op::CopyNoReplace,
                  Op::RemoveFile, Op::MakeDir, Op::RemoveDir, Op::LockDir})
        EXPECT_EQ(counting->calls(op), 0) << int(op);
    EXPECT_EQ(dir.entries() + dir.entries("c") + dir.entries("c/F"), before);
}

// ---- degenerate catalogs: each directory listed at most once per load ----

TEST_F(CatalogCacheTest, EachDirectoryIsListedAtMostOncePerLoad) {
    // 300 folders whose directories do not exist, 300 cabinets without a
    // name or a Path, a cabinet whose directory is missing, and a folder
    // spelled in another case than its directory.
    QString folders = "[Real]\nDescription=Справжня\n";
    for (int f = 0; f < 300; ++f)
        folders += QStringLiteral("[Missing%1]\nDescription=Немає %1\n").arg(f);
    dir.writetext("c/FOLDER.INI", folders);
    dir.writetext("c/real/DOC.INI", "[a.txt]\nDescription=А\n");
    QString bookcase = "[1]\nDescription=Шафа\nPath=c/\n[2]\nPath=gone/\n";
    for (int c = 0; c < 300; ++c)
        bookcase += "[]\nDescription=Порожня\n";
    dir.writetext("bookcase.ini", bookcase);

    platform::ScopedFailingFileOps counting;
    for (int load = 0; load < 2; ++load) {
        counting->clear();
        const int statsbefore = counting->calls(Op::Stat);
        const int listsbefore = counting->calls(Op::ListDir);
        const Loaded loaded = this->load();
        EXPECT_EQ(loaded.nodes.size(), 1 + 1 + 301 + 1 + 300);
        // The cabinet directory (for the missing folders and the twin), the
        // program directory (for gone/ and for the FOLDER.INI of the
        // cabinets without a Path), and the real folder (for a twin of DOC.INI,
        // as its doc.ini is spelled in upper case).
        EXPECT_LE(counting->calls(Op::ListDir) - listsbefore, 2);
        // About one question per path, not one per path component.
        EXPECT_LE(counting->calls(Op::Stat) - statsbefore, 2 * 302 + 20);
    }
    EXPECT_EQ(load(), freshload(dir.path()));
}

// ---- many files at once ----

// Three cabinets of 90 folders: enough files that every step of a load runs
// on several threads. Some folder directories are missing, some are spelled
// in another case than in FOLDER.INI, one cabinet is listed twice.
void writemanyfolders(const TempDir& dir) {
    dir.writetext("bookcase.ini", "[1]\nDescription=Перша\nPath=c0/\n[2]\nDescription=Друга\n"
                                  "Path=c1/\n[3]\nDescription=Третя\nPath=c2/\n"
                                  "[4]\nDescription=Знову перша\nPath=c0/\n");
    for (int c = 0; c < 3; ++c) {
        QString folders;
        for (int f = 0; f < 90; ++f) {
            const QString section = QStringLiteral("F%1_%2").arg(c).arg(f);
            folders += QStringLiteral("[%1]\nDescription=Папка %2.%3\n").arg(section).arg(c).arg(f);
            if (f % 10 == 3) continue; // no directory
            const QString name = f % 7 == 5 ? section.toLower() : section;
            QString docs;
            for (int d = 0; d < 3; ++d)
                docs += QStringLiteral("[d%1.txt]\nDescription=Документ %2.%1\n").arg(d).arg(f);
            dir.writetext(QStringLiteral("c%1/%2/DOC.INI").arg(c).arg(name), docs);
        }
        dir.writetext(QStringLiteral("c%1/FOLDER.INI").arg(c), folders);
    }
}

TEST_F(CatalogCacheTest, ALoadOnSeveralThreadsGivesWhatOneThreadGives) {
    catalog::CatalogCache::setracywindow(1); // every file has aged
    writemanyfolders(dir);
    const Loaded first = load();
    EXPECT_EQ(first, freshload(dir.path()));
    EXPECT_EQ(first.nodes.size(), 4 + 4 * 90 + 3 * 81 * 3 + 81 * 3);

    // Edits behind the program's back, each followed by a rebuild.
    const std::vector<std::function<void()>> edits = {
        [&] { dir.writetext("c1/F1_40/DOC.INI", "[new.txt]\nDescription=Нове\n"); },
        [&] { QFile::remove(dir.path("c2/F2_8/DOC.INI")); },
        [&] { QDir(dir.path()).rename("c0/F0_11", "c0/f0_11"); },
        [&] { dir.writetext("c2/F2_13/DOC.INI", "[x.txt]\nDescription=Ікс\n"); },
        [&] { dir.writetext("c1/FOLDER.INI", "[F1_0]\nDescription=Одна\n"); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        edits[i]();
        EXPECT_EQ(load(), freshload(dir.path())) << "after edit " << i;
    }
}

// How a load may ask: one question at a time, on the processors' threads,
// or as through a file server, many requests in flight.
enum class Asking { OneThread, SeveralThreads, FileServer };

// Stands for a file that throws while it is read (memory, an error of the
// decoder), asked as `asking` says.
class ThrowingReads : public platform::ForwardingFileOps {
  public:
    ThrowingReads(QString part, Asking asking)
        : ForwardingFileOps(platform::fileops()), m_part(std::move(part)), m_asking(asking) {
        m_previous = platform::setfileops(this);
    }
    ~ThrowingReads() override { platform::setfileops(m_previous); }
    bool concurrent() const override { return m_asking != Asking::OneThread; }
    bool onfileserver(const QString&) override { return m_asking == Asking::FileServer; }

  protected:
    bool before(Call call, const QString& path, const QString&) override {
        if ((call == Call::ReadAll || call == Call::ReadWithInfo) && !m_part.isEmpty() &&
            path.contains(m_part))
            throw platform::Error(QStringLiteral("cannot decode"));
        return true;
    }

  private:
    platform::FileOps* m_previous = nullptr;
    QString m_part;
    Asking m_asking;
};

// A file server that answers many requests together: once armed, each
// question about a DOC.INI waits (a bounded while) until `together` are in
// flight, once, and the most seen in flight is kept.
class ServerReads : public ThrowingReads {
  public:
    ServerReads() : ThrowingReads({}, Asking::FileServer) {}
    void arm(int together) {
        const std::lock_guard lock(m_mutex);
        m_together = together;
    }
    std::optional<platform::FileInfo> stat(const QString& path) override {
        if (!path.endsWith(QLatin1String("DOC.INI"))) return ThrowingReads::stat(path);
        std::unique_lock lock(m_mutex);
        m_most = std::max(m_most, ++m_inflight);
        if (m_together > 0 && m_inflight >= m_together) m_met = true;
        m_change.notify_all();
        if (m_together > 0) m_change.wait_for(lock, std::chrono::seconds(5), [&] { return m_met; });
        lock.unlock();
        auto got = ThrowingReads::stat(path);
        lock.lock();
        --m_inflight;
        return got;
    }
    int most() {
        const std::lock_guard lock(m_mutex);
        return m_most;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_change;
    int m_together = 0, m_inflight = 0, m_most = 0;
    bool m_met = false;
};

// Through a file server the load keeps its requests in flight whatever the
// processors (two here), and gives what a load asking one question at a
// time gives.
TEST_F(CatalogCacheTest, AFileServerIsAskedWithItsOwnNumberOfRequestsInFlight) {
    catalog::CatalogCache::setracywindow(1); // every file has aged
    writemanyfolders(dir);
    platform::setparallelthreads(2);
    platform::setiorequests(12);
    {
        ServerReads server;
        EXPECT_EQ(load(), freshload(dir.path()));
        // The rebuild asks each kept DOC.INI whether it is still the one read.
        server.arm(12);
        EXPECT_EQ(load(), freshload(dir.path()));
        EXPECT_EQ(server.most(), 12);
        dir.writetext("c1/F1_40/DOC.INI", "[new.txt]\nDescription=Нове\n");
        QFile::remove(dir.path("c2/F2_8/DOC.INI"));
        QDir(dir.path()).rename("c0/F0_11", "c0/f0_11");
        EXPECT_EQ(load(), freshload(dir.path()));
    }
    platform::setiorequests(0);
    platform::setparallelthreads(0);
}

TEST_F(CatalogCacheTest, AFileThatThrowsEndsTheLoadWhereItJoinsTheTree) {
    writemanyfolders(dir);
    const Loaded whole = load();
    // Where each failing file joins: a FOLDER.INI after its cabinet's node, a
    // DOC.INI after its folder's node.
    const struct {
        const char* file;
        const char* lastnode; // the text of the last node before the failure
    } rows[] = {
        {"c1/FOLDER.INI", "Друга"},
        {"c2/F2_55/DOC.INI", "Папка 2.55"},
        {"c0/F0_0/DOC.INI", "Папка 0.0"},
    };
    for (const auto& row : rows) {
        for (const Asking asking :
             {Asking::OneThread, Asking::SeveralThreads, Asking::FileServer}) {
            SCOPED_TRACE(std::string(row.file) + ", asked as " + std::to_string(int(asking)));
            catalog::CatalogCache fresh;
            platform::TreeData partial;
            catalog::PathIndex partialpaths;
            {
                ThrowingReads failing(QString::fromUtf8(row.file), asking);
                EXPECT_THROW(
                    fresh.load(dir.path(), partial, partialpaths, dir.path("treelook.dat")),
                    platform::Error);
            }
            ASSERT_GT(partial.size(), 0);
            EXPECT_EQ(partial.text(partial.size() - 1), QString::fromUtf8(row.lastnode));
            ASSERT_EQ(partialpaths.size(), partial.size());
            const Loaded got = describe(partial, partialpaths, platform::snapshottext(partial));
            EXPECT_EQ(got.nodes, whole.nodes.mid(0, partial.size()));
            EXPECT_FALSE(dir.exists("treelook.dat")) << "a failed load writes no snapshot";
            // The next load of the same cache reads what it did not finish.
            EXPECT_EQ(whole.nodes, [&] {
                fresh.load(dir.path(), partial, partialpaths);
                return describe(partial, partialpaths, fresh.snapshot()).nodes;
            }());
        }
    }
}

TEST_F(CatalogCacheTest, ADocIniOverTheReadCapEndsTheLoadWithItsError) {
    dir.writetext("bookcase.ini",
                  "[1]\nDescription=Шафа\nPath=c/\n[2]\nDescription=Друга\nPath=d/\n");
    dir.writetext("c/FOLDER.INI", "[F]\nDescription=Папка\n[G]\nDescription=Інша\n");
    dir.writetext("c/G/DOC.INI", "[a.txt]\nDescription=А\n");
    dir.writetext("d/FOLDER.INI", "[H]\nDescription=Третя\n");
    dir.mkdir("c/F");
    QFile huge(dir.path("c/F/DOC.INI"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(platform::maxreadsize + 1)); // sparse: costs no disk
    huge.close();
    for (int round = 0; round < 2; ++round) { // reported on every load, not kept as empty
        SCOPED_TRACE(round);
        QString error;
        try {
            cache.load(dir.path(), tree, paths, dir.path("treelook.dat"));
        } catch (const platform::Error& e) {
            error = e.message();
        }
        EXPECT_TRUE(error.contains(QStringLiteral("завеликий"))) << error.toStdString();
        EXPECT_TRUE(error.contains(dir.path("c/F/DOC.INI"))) << error.toStdString();
        // What comes before the file is there; nothing after it.
        ASSERT_EQ(tree.size(), 2);
        EXPECT_EQ(tree.text(1), QStringLiteral("Папка"));
        EXPECT_EQ(describe(tree, paths, platform::snapshottext(tree)).nodes,
                  freshload(dir.path()).nodes.mid(0, 2));
        EXPECT_FALSE(dir.exists("treelook.dat")) << "a failed load writes no snapshot";
    }
    ASSERT_TRUE(huge.resize(0));
    EXPECT_EQ(load(), freshload(dir.path()));
}

// Relative paths name other files once the program directory is another.
TEST_F(CatalogCacheTest, AnotherProgramDirectoryIsAnotherCatalog) {
    catalog::CatalogCache::setracywindow(1);
    writemanyfolders(dir);
    TempDir other;
    writemanyfolders(other);
    other.writetext("c1/F1_1/DOC.INI", "[elsewhere.txt]\nDescription=Деінде\n");
    load();
    platform::setprogramdir(other.path());
    cache.load(other.path(), tree, paths);
    const Loaded there = describe(tree, paths, cache.snapshot());
    EXPECT_EQ(there, freshload(other.path()));
    EXPECT_TRUE(there.nodes.join('\n').contains(QStringLiteral("Деінде")));
    platform::setprogramdir(dir.path());
}

TEST_F(CatalogCacheTest, TheSnapshotIsWrittenAsideAndItsFailureComesFromTheWait) {
    writemanyfolders(dir);
    const QString snapshotfile = dir.path("treelook.dat");
    cache.load(dir.path(), tree, paths, snapshotfile);
    cache.waitsnapshot();
    EXPECT_EQ(dir.read("treelook.dat"), platform::snapshottext(tree));
    EXPECT_TRUE(cache.counts().snapshotwritten);

    // A directory where the file should be: the tree is there all the same,
    // and the error comes from the wait, once.
    dir.writetext("c1/F1_2/DOC.INI", "[changed.txt]\nDescription=Інший\n");
    QFile::remove(snapshotfile);
    dir.mkdir("treelook.dat");
    cache.load(dir.path(), tree, paths, snapshotfile);
    EXPECT_EQ(describe(tree, paths, cache.snapshot()), freshload(dir.path()));
    EXPECT_THROW(cache.waitsnapshot(), platform::Error);
    EXPECT_NO_THROW(cache.waitsnapshot());

    // Once it can be written again, the next load writes it.
    QDir(snapshotfile).removeRecursively();
    cache.load(dir.path(), tree, paths, snapshotfile);
    cache.waitsnapshot();
    EXPECT_EQ(dir.read("treelook.dat"), platform::snapshottext(tree));
}

} // namespace
