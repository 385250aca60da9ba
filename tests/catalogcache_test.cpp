#include "catalog/catalogcache.h"
#include "catalog/loader.h"
#include "platform/cp1251.h"
#include "platform/paths.h"
#include "platform/snapshot.h"
#include "support/failingfileops.h"
#include "support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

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
    return out;
}

Loaded freshload(const QString& programdir) {
    platform::TreeData tree;
    catalog::PathIndex paths;
    catalog::CatalogCache fresh;
    fresh.load(programdir, tree, paths);
    return describe(tree, paths, fresh.snapshot());
}

class CatalogCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::setprogramdir(dir.path()); }
    void TearDown() override { catalog::CatalogCache::setracywindow(0); }

    Loaded load() {
        cache.load(dir.path(), tree, paths);
        return describe(tree, paths, cache.snapshot());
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

TEST_F(CatalogCacheTest, RebuildAfterAnyEditEqualsAFreshFullLoad) {
    // Short enough that files age within a few steps, so most of every
    // rebuild comes from the cache; longer than the timestamp tick.
    catalog::CatalogCache::setracywindow(20'000'000);
    const int steps = qEnvironmentVariableIntValue("FOLDARIUM_CACHE_STEPS") > 0
                          ? qEnvironmentVariableIntValue("FOLDARIUM_CACHE_STEPS")
                          : 3000;
    constexpr int seeds = 4;
    int reused = 0, read = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        TempDir catalogdir;
        platform::setprogramdir(catalogdir.path());
        Editor editor(catalogdir, seed);
        catalog::CatalogCache run; // one program's run
        for (int step = 0; step < steps / seeds; ++step) {
            const QString what = step == 0 ? QStringLiteral("first load") : editor.step();
            run.load(catalogdir.path(), tree, paths);
            const Loaded rebuilt = describe(tree, paths, run.snapshot());
            reused += run.counts().filesreused;
            read += run.counts().filesread;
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
    platform::setprogramdir(dir.path());
    // The cache was really used, not only bypassed.
    EXPECT_GT(reused, read);
}

} // namespace
