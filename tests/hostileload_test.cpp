// SPDX-License-Identifier: GPL-3.0-or-later
// Labels: threads
// Hostile catalogs through the real load: whatever lies where a catalog file
// should be (random bytes, huge or binary text, other encodings, special
// files, loops, paths that lead elsewhere), the load ends, throws nothing,
// changes no file, and shows what the reading rules make of it.
#include "catalog/catalogcache.h"
#include "catalog/nodes.h"
#include "platform/cp1251.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "storage/snapshot.h"
#include "support/tempdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::TempDir;

// The encode result is dereferenced unchecked, so the text may hold only characters that cp1251
// has.
QByteArray cp(const QString& text) {
    return *platform::cp1251::encode(text);
}

// Every name below the directory with what it is: the bytes of a regular
// file, the target of a link, the kind of anything else (never opened, so a
// FIFO does not block this check).
QMap<QString, QByteArray> everything(const QString& root) {
    QMap<QString, QByteArray> out;
    // System makes the iterator list FIFOs and broken links too. FollowSymlinks is left out, so
    // the walk does not descend through a link and a link loop cannot keep it going.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        // lstat describes a link itself, where stat would follow it and fail on a loop or report
        // the device behind it.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        QByteArray what;
        if (S_ISLNK(st.st_mode))
            what = "link:" + QFile::encodeName(QFileInfo(path).symLinkTarget());
        else if (S_ISDIR(st.st_mode))
            what = "dir";
        else if (!S_ISREG(st.st_mode))
            what = "special";
        else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            // addData reads the open file in pieces, so even the 200 MB case is hashed without
            // holding it in memory.
            what = f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result().toHex()
                                                                   : QByteArray("unreadable");
            // With the modification time in the value, a file rewritten with the very same bytes
            // still counts as changed.
            what += "|mtime:" + QByteArray::number(qint64(st.st_mtim.tv_sec)) + "." +
                    QByteArray::number(qint64(st.st_mtim.tv_nsec));
        }
        out.insert(path.mid(root.size()), what);
    }
    return out;
}

// The load in a child process, so a hang fails the case (after `seconds`)
// instead of blocking the run: "level|text" per node, or the failure.
QStringList loadinchild(const QString& programdir, int seconds = 120) {
    int fds[2];
    if (::pipe(fds) != 0) return {"<no pipe>"};
    // The fork copies the parent's memory, so the program directory set by the test holds in the
    // child too, while whatever the load leaves in memory ends with the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The lines are gathered here and sent only after the load, so an exception can replace
        // them all with one marker.
        QByteArray out;
        try {
            platform::TreeData tree;
            catalog::PathIndex paths;
            catalog::CatalogCache().load(programdir, tree, paths);
            if (tree.size() != paths.size()) out = "<tree and path index differ>\n";
            // Percent-encoding keeps each node on one line: a line end or NUL inside a text would
            // otherwise break the format. The text x, NUL, y at level 2 travels as "2|x%00y".
            // Blanks and bars stay as they are, since the parent splits at the first bar only.
            for (int i = 0; i < tree.size(); ++i)
                out += QString::number(tree[i].level).toUtf8() + '|' +
                       tree.text(i).toString().toUtf8().toPercentEncoding(" |") + '\n';
            // Whatever was loaded makes a snapshot that reads back alike.
            platform::TreeData back;
            platform::readsnapshottext(platform::snapshottext(tree), back);
            // Only the node count and the parents are compared. A difference adds a marker line,
            // so the list no longer matches the expected one and the case fails.
            if (back.size() != tree.size()) out += "<snapshot reads back differently>\n";
            for (int i = 0; i < tree.size() && i < back.size(); ++i)
                if (back[i].parent != tree[i].parent) out += "<snapshot level differs>\n";
        } catch (const std::exception& e) {
            out = QByteArray("<threw: ") + e.what() + ">\n";
        }
        const char* p = out.constData();
        qsizetype left = out.size();
        // A write to a pipe may take only part of the data, and it blocks while the pipe is full,
        // so the loop goes on from where the last write stopped while the parent reads.
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, size_t(left));
            if (n <= 0) break;
            p += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now. Were it still open, read would not report
    // the end of the data after the child exits.
    QByteArray got;
    bool timedout = false;
    // One deadline covers the load and the transfer together. The steady clock keeps it right when
    // the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // The time left is worked out anew each round, so a child that sends a little at a time
        // cannot stretch the limit. Less than a millisecond is cut to 0 and counts as over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedout = true;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        // Zero means the time ran out and a negative result may be an interrupting signal. Both go
        // back to the clock check above, which alone decides on a timeout.
        if (::poll(&pfd, 1, int(left)) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, n);
    }
    ::close(fds[0]);
    // The kill must come before waitpid, which would otherwise wait for a hung child without end.
    // The wait also clears the ended child from the process table.
    if (timedout) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is asked before WIFEXITED, because a child killed for its timeout did not exit normally
    // either and would be reported as crashed.
    if (timedout) return {"<hung>"};
    if (!WIFEXITED(status)) return {"<crashed>"};
    QStringList lines;
    // The last line end leaves an empty piece, which is skipped. A node with an empty text is not
    // lost, as its line still holds the level and the bar.
    for (const QByteArray& line : got.split('\n'))
        if (!line.isEmpty()) {
            // A line without a bar is a marker and is kept as it is. In "2|x%00y" the bar is at 1,
            // so "2|" is taken over and only "x%00y" is decoded.
            const qsizetype bar = line.indexOf('|');
            lines << (bar < 0 ? QString::fromUtf8(line)
                              : QString::fromUtf8(line.left(bar + 1)) +
                                    QString::fromUtf8(
                                        QByteArray::fromPercentEncoding(line.mid(bar + 1))));
        }
    return lines;
}

// The standard fixes the output of mt19937 for a given seed, so a case can lay out the bytes and
// later make the same ones again for its expected result.
QByteArray randombytes(std::uint32_t seed, int size) {
    std::mt19937 rng(seed);
    QByteArray b(size, Qt::Uninitialized);
    // Each byte is the low eight bits of one generated number. The loop fills the whole array,
    // which starts uninitialized.
    for (char& c : b)
        c = char(rng());
    return b;
}

QString dots(const QByteArray& b) {
    return platform::cp1251::decode(b);
}

struct HostileCase {
    const char* name;
    // Lays out the catalog in the program directory `d`; a cabinet at d/cab/.
    std::function<void(const TempDir& d)> lay;
    // The lines loadinchild should return, each node directly followed by its children. The test
    // calls it after the load.
    std::function<QStringList(const TempDir& d)> expected;
};

// bookcase.ini with one cabinet "Шафа" at `path`.
void bookcase(const TempDir& d, const QString& path) {
    d.writetext("bookcase.ini", "[1]\nDescription=Шафа\nPath=" + path + "\n");
}
// This only names cab/ in bookcase.ini and does not create it; the case puts there what it needs.
void cabinet(const TempDir& d) {
    bookcase(d, d.path("cab/"));
}
void folder(const TempDir& d) {
    cabinet(d);
    d.writetext("cab/FOLDER.INI", "[F]\nDescription=Папка\n");
    d.mkdir("cab/F");
}

QStringList justcabinet(const TempDir&) {
    return {"0|Шафа"};
}
QStringList emptyfolder(const TempDir&) {
    return {"0|Шафа", "1|Папка"};
}
// An empty tree sends no lines, so the result is an empty list, which differs from every failure
// since those return a marker.
QStringList nothing(const TempDir&) {
    return {};
}

// The target is stored as given and need not exist, which lets a link point to itself. The parent
// directory is made first, because cabinet() leaves cab/ uncreated. ASSERT_EQ returns from this
// function only, not from the caller.
void symlinkto(const TempDir& d, const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(d.path(link)).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(d.path(link)).constData()),
              0);
}

// What the rules make of a FOLDER.INI text: one folder per plain section name,
// its Description (or the default) as text.
QStringList foldersof(const QByteArray& text) {
    QStringList out{"0|Шафа"};
    const platform::IniText ini(text);
    for (int i = 0; i < ini.sectioncount(); ++i) {
        const QString name = ini.sectionname(i);
        // These names do not stand for an entry directly inside the cabinet: they are empty, mean
        // the directory itself or its parent, or hold a separator.
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/') ||
            name.contains('\\'))
            continue;
        out << "1|" + ini.valueat(i, "Description", catalog::itemdefault);
    }
    return out;
}

const std::vector<HostileCase> hostilecases = {
    {"random bytes as bookcase.ini",
     [](const TempDir& d) { d.write("bookcase.ini", randombytes(1, 65536)); },
     [](const TempDir&) {
         QStringList out;
         const platform::IniText ini(randombytes(1, 65536));
         // Names are not filtered here, unlike in foldersof: each section counts as a cabinet,
         // whatever it is called.
         for (int i = 0; i < ini.sectioncount(); ++i)
             out << "0|" + ini.valueat(i, "Description", catalog::cabinetdefault);
         return out;
     }},
    {"random bytes as FOLDER.INI",
     [](const TempDir& d) {
         cabinet(d);
         d.write("cab/FOLDER.INI", randombytes(2, 65536));
     },
     [](const TempDir&) { return foldersof(randombytes(2, 65536)); }},
    {"random bytes as DOC.INI",
     [](const TempDir& d) {
         folder(d);
         // The line end in front closes whatever line the random bytes left open, so [ok.txt]
         // starts a line of its own.
         d.write("cab/F/DOC.INI", randombytes(3, 65536) + "\r\n[ok.txt]\r\nDescription=Кінець\r\n");
     },
     [](const TempDir&) {
         QStringList out{"0|Шафа", "1|Папка"};
         const platform::IniText ini(randombytes(3, 65536) +
                                     "\r\n[ok.txt]\r\nDescription=Кінець\r\n");
         for (int i = 0; i < ini.sectioncount(); ++i) {
             const QString name = ini.sectionname(i);
             if (name.isEmpty() || name == "." || name == ".." || name.contains('/') ||
                 name.contains('\\'))
                 continue;
             out << "2|" + ini.valueat(i, "Description", catalog::itemdefault);
         }
         return out;
     }},
    {"one huge line as a description",
     [](const TempDir& d) {
         folder(d);
         // 8 << 20 is 8388608 characters with no line end after them, and the value must come back
         // whole.
         d.write("cab/F/DOC.INI", "[a.txt]\r\nDescription=" + QByteArray(8 << 20, 'x'));
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|" + QString(8 << 20, 'x')};
     }},
    {"one huge line without a line end",
     [](const TempDir& d) {
         folder(d);
         d.write("cab/F/DOC.INI", QByteArray(16 << 20, ';'));
     },
     emptyfolder},
    {"NUL bytes inside names and values",
     [](const TempDir& d) {
         folder(d);
         static const char text[] =
             "[a\0b.txt]\r\nDescription=x\0y\r\n[c.txt]\r\nDescription=z\r\n";
         // The length is given because a plain C string would stop at the first NUL, after "[a".
         // The 1 taken off is the terminator the compiler adds.
         d.write("cab/F/DOC.INI", QByteArray(text, sizeof text - 1));
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|x" + QString(QChar(0)) + "y", "2|z"};
     }},
    {"a UTF-8 BOM hides the first section",
     [](const TempDir& d) {
         folder(d);
         // The three BOM bytes stand before the bracket, so the first line does not begin with
         // "[". Its Description then belongs to no section, and only B is left.
         d.write("cab/F/DOC.INI", "\xEF\xBB\xBF[a.txt]\r\nDescription=A\r\n[b."
                                  "txt]\r\nDescription=B\r\n");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|B"};
     }},
    {"UTF-16 text has no section",
     [](const TempDir& d) {
         folder(d);
         const QString text = "[a.txt]\r\nDescription=Опис\r\n";
         // The size is doubled because each UTF-16 unit takes two bytes.
         d.write("cab/F/DOC.INI",
                 "\xFF\xFE" +
                     QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
     },
     emptyfolder},
    {"bytes cp1251 lacks and UTF-8 read byte for byte",
     [](const TempDir& d) {
         folder(d);
         // 0x98 is unassigned in cp1251, and the letter after the bar is two bytes in UTF-8, so it
         // is expected as two characters. The bar in the value also shows that only the first bar
         // of a line splits it.
         d.write("cab/F/DOC.INI", "[a.txt]\r\nDescription=\x98|" + QString("Ї").toUtf8() + "\r\n");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|" + dots("\x98|" + QString("Ї").toUtf8())};
     }},
    {"Path naming the program directory",
     [](const TempDir& d) {
         bookcase(d, d.path());
         d.writetext("FOLDER.INI", "[midi]\nDescription=Музика\n");
         d.mkdir("midi");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Музика"};
     }},
    {"Path naming a file", [](const TempDir& d) { bookcase(d, d.path("bookcase.ini/")); },
     justcabinet},
    {"a 300-level path",
     [](const TempDir& d) {
         // 300 times "d/" gives 600 characters, which the system still accepts, so this folder
         // must load. The next case has a single name of 5000 characters, which no directory can
         // bear.
         QString deep;
         for (int i = 0; i < 300; ++i)
             deep += "d/";
         bookcase(d, d.path(deep));
         d.writetext(deep + "FOLDER.INI", "[F]\nDescription=Глибоко\n");
         d.mkdir(deep + "F");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Глибоко"};
     }},
    {"an over-long path", [](const TempDir& d) { bookcase(d, d.path(QString(5000, 'n') + "/")); },
     justcabinet},
    {"a cabinet directory that is a symlink loop",
     [](const TempDir& d) {
         bookcase(d, d.path("loop/"));
         symlinkto(d, d.path("loop"), "loop");
     },
     justcabinet},
    {"DOC.INI a symlink loop",
     [](const TempDir& d) {
         folder(d);
         symlinkto(d, d.path("cab/F/DOC.INI"), "cab/F/DOC.INI");
     },
     emptyfolder},
    {"a FIFO as DOC.INI",
     [](const TempDir& d) {
         folder(d);
         // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does
         // here. A load that opened it in the plain way would end as "<hung>".
         ASSERT_EQ(::mkfifo(QFile::encodeName(d.path("cab/F/DOC.INI")).constData(), 0644), 0);
     },
     emptyfolder},
    {"a FIFO as bookcase.ini",
     [](const TempDir& d) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(d.path("bookcase.ini")).constData(), 0644), 0);
     },
     nothing},
    {"DOC.INI a link to /dev/zero",
     [](const TempDir& d) {
         folder(d);
         // The device has no end, so reading it until the end of the file would not finish. The
         // check for changes records only the link's target and does not read the device.
         symlinkto(d, "/dev/zero", "cab/F/DOC.INI");
     },
     emptyfolder},
    {"FOLDER.INI a link to /dev/urandom",
     [](const TempDir& d) {
         cabinet(d);
         symlinkto(d, "/dev/urandom", "cab/FOLDER.INI");
     },
     justcabinet},
    {"a directory as bookcase.ini", [](const TempDir& d) { d.mkdir("bookcase.ini"); }, nothing},
    {"a directory as FOLDER.INI",
     [](const TempDir& d) {
         cabinet(d);
         d.mkdir("cab/FOLDER.INI");
     },
     justcabinet},
    {"a directory as DOC.INI",
     [](const TempDir& d) {
         folder(d);
         d.mkdir("cab/F/DOC.INI");
     },
     emptyfolder},
    {"'..' and separators in names",
     [](const TempDir& d) {
         cabinet(d);
         // Of the six sections "..", ".", "a/b", "a\b", the empty name and "F", only the last is a
         // plain name, so one folder is expected.
         d.writetext("cab/FOLDER.INI", "[..]\nDescription=вгору\n[.]\nDescription=тут\n[a/b]\n"
                                       "Description=косa\n[a\\b]\nDescription=зворотна\n[]\n"
                                       "Description=порожня\n[F]\nDescription=Папка\n");
         d.mkdir("cab/F");
         d.writetext("cab/F/DOC.INI", "[../x.txt]\nDescription=вийти\n[..]\nDescription=вгору\n"
                                      "[ok.txt]\nDescription=Добре\n");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|Добре"};
     }},
    {"duplicate sections answer from the first",
     [](const TempDir& d) {
         cabinet(d);
         // Section names match without regard to case, so [f] is a second node that shows the
         // first one's Description. Only cab/F exists, yet both folders are expected to list its
         // two documents, which likewise share a text: 1 + 2 * (1 + 2) = 7 lines.
         d.writetext("cab/FOLDER.INI", "[F]\nDescription=Перша\n[f]\nDescription=Друга\n");
         d.mkdir("cab/F");
         d.writetext("cab/F/DOC.INI", "[a.txt]\nDescription=1\n[A.TXT]\nDescription=2\n");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Перша", "2|1", "2|1", "1|Перша", "2|1", "2|1"};
     }},
    {"quoted descriptions with leading blanks keep their levels",
     [](const TempDir& d) {
         cabinet(d);
         // The quotes go, but the blanks inside them stay. A leading tab must not be taken for
         // depth, and the parent check in loadinchild asks the same of the snapshot.
         d.writetext("cab/FOLDER.INI", "[F]\nDescription=\"\t  Папка\"\n");
         d.mkdir("cab/F");
         d.writetext("cab/F/DOC.INI", "[a.txt]\nDescription='  документ '\n");
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|\t  Папка", "2|  документ "};
     }},
    {"a 200 MB DOC.INI",
     [](const TempDir& d) {
         folder(d);
         QFile f(d.path("cab/F/DOC.INI"));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // A block is 1 + 1022 + 2 = 1025 bytes, one comment line. 1024 blocks make a chunk of
         // 1049600 bytes, and 200 chunks make 209920000. The only section comes after all of them,
         // so a load that stopped early would miss it.
         const QByteArray block = QByteArray(";", 1) + QByteArray(1022, 'c') + "\r\n";
         const QByteArray chunk = block.repeated(1024);
         for (int i = 0; i < 200; ++i)
             ASSERT_EQ(f.write(chunk), chunk.size());
         // QFile writes raw bytes, so the text has to be put into cp1251 here.
         f.write(cp("[кінець.txt]\r\nDescription=Останній\r\n"));
     },
     [](const TempDir&) {
         return QStringList{"0|Шафа", "1|Папка", "2|Останній"};
     }},
};

// gtest finds this by the argument's type, so it must stay in the namespace of HostileCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, LoadEndsChangesNothingAndReadsByTheRules) {
    const HostileCase& c = GetParam();
    TempDir dir;
    // This must come before the fork in loadinchild, as the child gets only what is set by then.
    platform::setprogramdir(dir.path());
    c.lay(dir);
    // Taken after the layout and before the load, so the comparison sees only what the load did.
    // loadinchild waits for its child, so nothing is still writing when the directory is read
    // again.
    const auto before = everything(dir.path());
    const QStringList tree = loadinchild(dir.path());
    EXPECT_EQ(everything(dir.path()), before) << "a catalog file changed";
    const QStringList expected = c.expected(dir);
    // Texts can be megabytes long: a failure shows their starts.
    auto shown = [](const QStringList& lines) {
        std::string s;
        for (qsizetype i = 0; i < lines.size() && i < 12; ++i)
            s += "\n  " + lines[i].left(120).toStdString();
        return s;
    };
    // This has to be an ASSERT: the loop below indexes both lists by the same number and would run
    // past the shorter one.
    ASSERT_EQ(tree.size(), expected.size())
        << "loaded:" << shown(tree) << "\nexpected:" << shown(expected);
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, which would print both texts in full, up to
    // megabytes.
    for (qsizetype i = 0; i < tree.size(); ++i)
        EXPECT_TRUE(tree[i] == expected[i])
            << "node " << i << ": " << tree[i].left(120).toStdString() << " instead of "
            << expected[i].left(120).toStdString();
}

// gtest accepts only letters, digits and underscores in these names and wants each to be unique,
// which the index in front ensures. The first case becomes "0_random_bytes_as_bookcase_ini".
std::string casename(const testing::TestParamInfo<HostileCase>& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return std::to_string(info.index) + "_" + n;
}

INSTANTIATE_TEST_SUITE_P(Load, Hostile, testing::ValuesIn(hostilecases), casename);

} // namespace
