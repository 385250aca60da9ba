// SPDX-License-Identifier: GPL-3.0-or-later
// Two processes doing random document operations on one catalog, each from
// its own view of it that it refreshes only now and then (a window showing
// an out-of-date tree), first to their end, then killed with SIGKILL at
// random moments. Every document's bytes name it ("document #N", its
// description ends in "#N"; a template's copy is "template"), so the checks
// know whose bytes a section names:
//   - no section names a missing file;
//   - no section names another document's bytes;
//   - no document file is without a section, unless its process was killed
//     inside an operation on that very document (then it is registered, as
//     a click on its folder would, and the run goes on);
//   - no file is lost: each document has as many files as copies made and
//     deletes done say, give or take the operations a kill cut short.
#include "torture.h"

#include "catalog/catalogpaths.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/inifile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QSet>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace torture {

namespace {

constexpr int foldercount = 6;
constexpr int documentsperfolder = 8;

enum Kind : char { Copy = 'c', Move = 'm', Delete = 'd', Rename = 'r', Create = 'n' };
enum Result : char { Started = '?', Done = 'D', Changed = 'C', Refused = 'R', Failed = 'E' };

// One line of a process's log: an operation started, or how it ended.
struct Record {
    char kind;
    char result;
    char pad[2] = {};
    int token; // the document's number; 0 for a template's copy
};

QString folderdir(const QString& root, int f) {
    return root + QStringLiteral("cab/F%1/").arg(f);
}

int tokenof(const QString& description) {
    static const QRegularExpression number(QStringLiteral("#(\\d+)"));
    const auto m = number.match(description);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int tokenofbytes(const QByteArray& bytes) {
    if (bytes.startsWith("document #")) return bytes.mid(10).trimmed().toInt();
    return bytes == "template\r\n" ? 0 : -1;
}

QString describe(int token, const QString& suffix) {
    return token > 0 ? QStringLiteral("Документ #%1%2").arg(token).arg(suffix)
                     : QStringLiteral("Бланк%1").arg(suffix);
}

struct Shown {
    int folder;
    QString name, description;
};

// What a window would show: every document of every folder.
std::vector<Shown> view(const QString& root) {
    std::vector<Shown> out;
    for (int f = 0; f < foldercount; ++f) {
        const platform::IniText ini =
            platform::TIniFile(catalog::docinipath(folderdir(root, f))).read();
        for (int i = 0; i < ini.sectioncount(); ++i)
            out.push_back(
                {f, ini.sectionname(i), ini.valueat(i, "Description", QStringLiteral("-?-"))});
    }
    return out;
}

void record(int fd, char kind, char result, int token) {
    const Record r{kind, result, {}, token};
    (void)!::write(fd, &r, sizeof r);
}

// One process: `count` operations (or until killed), logged to `fd`.
void work(const QString& root, int process, std::uint32_t seed, int count, int fd) {
    std::mt19937 rng(seed);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<Shown> shown = view(root);
    int age = 0;
    const QDateTime base = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addDays(process * 500);
    for (int i = 0; i < count; ++i) {
        if (shown.empty() || age-- <= 0) {
            shown = view(root);
            age = below(12);
        }
        const QDateTime moment = base.addSecs(i);
        const int roll = below(100);
        const int dest = below(foldercount);
        Kind kind = roll < 15   ? Copy
                    : roll < 50 ? Move
                    : roll < 70 ? Delete
                    : roll < 92 ? Rename
                                : Create;
        if (shown.empty()) kind = Create;
        const Shown doc =
            kind == Create ? Shown{dest, {}, {}} : shown[size_t(below(int(shown.size())))];
        const int token = kind == Create ? 0 : tokenof(doc.description);
        record(fd, kind, Started, token);
        char result = Done;
        try {
            const operations::DocumentRef ref{folderdir(root, doc.folder), doc.name};
            const QString to = folderdir(root, dest);
            operations::Outcome outcome;
            switch (kind) {
            case Copy:
                outcome = operations::copydocument(ref, doc.description, to);
                break;
            case Move:
                outcome = operations::movedocument(ref, doc.description, to);
                break;
            case Delete:
                outcome = operations::deletedocument(ref, doc.description,
                                                     operations::DeleteMode::Permanently);
                break;
            case Rename:
                outcome = operations::renamedocument(
                    ref, doc.description,
                    describe(token, QStringLiteral(" %1-%2").arg(process).arg(i)), moment);
                break;
            case Create:
                outcome = operations::createdocument(to, root + QStringLiteral("cab/new/t.txt"),
                                                     QStringLiteral("Бланк"), moment);
                break;
            }
            result = outcome.done() ? Done : outcome.changed ? Changed : Refused;
        } catch (const platform::Error& e) {
            std::fprintf(stderr, "process %d, operation %d: %s\n", process, i, e.what());
            result = Failed;
        }
        record(fd, kind, result, token);
    }
}

void lay(const QString& root) {
    QDir().mkpath(root + QStringLiteral("cab/new"));
    QFile t(root + QStringLiteral("cab/new/t.txt"));
    if (!t.open(QIODevice::WriteOnly) || t.write("template\r\n") != 10)
        throw std::runtime_error("cannot lay out the catalog");
    t.close();
    platform::TIniFile folders(root + QStringLiteral("cab/FOLDER.INI"));
    int token = 0;
    for (int f = 0; f < foldercount; ++f) {
        QDir().mkpath(folderdir(root, f));
        folders.WriteString(QStringLiteral("F%1").arg(f), QStringLiteral("Description"),
                            QStringLiteral("Папка %1").arg(f));
        QList<platform::IniEntry> entries;
        for (int d = 0; d < documentsperfolder; ++d) {
            ++token;
            const QString name = QStringLiteral("d%1.txt").arg(token);
            QFile file(folderdir(root, f) + name);
            const QByteArray bytes = "document #" + QByteArray::number(token) + "\r\n";
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error("cannot lay out the catalog");
            entries.append({name, QStringLiteral("Description"), describe(token, {})});
        }
        platform::TIniFile(catalog::docinipath(folderdir(root, f))).WriteStrings(entries);
    }
}

struct Tally {
    long operations = 0, done = 0, changed = 0, refused = 0, failed = 0;
};

// What one process's log says: the tally, the change of each document's
// count of files, and the operation it was inside when killed (if any).
struct Log {
    std::map<int, int> counted; // token -> files made minus files deleted
    std::optional<Record> inflight;
};

Log readlog(const QString& path, Tally& tally) {
    Log log;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a log");
    const QByteArray bytes = f.readAll();
    for (qsizetype at = 0; at + qsizetype(sizeof(Record)) <= bytes.size(); at += sizeof(Record)) {
        Record r;
        std::memcpy(&r, bytes.constData() + at, sizeof r);
        if (r.result == Started) {
            log.inflight = r;
            continue;
        }
        log.inflight.reset();
        ++tally.operations;
        if (r.result == Done) {
            ++tally.done;
            if (r.kind == Copy || r.kind == Create) ++log.counted[r.token];
            if (r.kind == Delete) --log.counted[r.token];
        }
        tally.changed += r.result == Changed;
        tally.refused += r.result == Refused;
        tally.failed += r.result == Failed;
    }
    return log;
}

// Files of each document now (token -> count), and what is wrong.
struct Scan {
    std::map<int, int> files;
    std::vector<std::pair<QString, int>> unsectioned; // path, token
    QStringList faults;
};

Scan scan(const QString& root) {
    Scan out;
    for (int f = 0; f < foldercount; ++f) {
        const QString dir = folderdir(root, f);
        const platform::IniText ini = platform::TIniFile(catalog::docinipath(dir)).read();
        QSet<QString> sections;
        for (int i = 0; i < ini.sectioncount(); ++i) {
            const QString name = ini.sectionname(i);
            sections.insert(name.toLower());
            QFile file(dir + name);
            if (!file.open(QIODevice::ReadOnly)) {
                out.faults << dir + name + QStringLiteral(": a section naming a missing file");
                continue;
            }
            const QString description = ini.valueat(i, "Description", QStringLiteral("-?-"));
            if (tokenofbytes(file.readAll()) != tokenof(description))
                out.faults << dir + name +
                                  QStringLiteral(": a section naming another document's bytes");
        }
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            if (catalog::isdocini(name)) continue;
            QFile file(dir + name);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable file");
            const int token = tokenofbytes(file.readAll());
            if (token < 0) out.faults << dir + name + QStringLiteral(": bytes of no document");
            ++out.files[token];
            if (!sections.contains(name.toLower())) out.unsectioned.push_back({name, token});
        }
    }
    return out;
}

pid_t start(const QString& root, int process, std::uint32_t seed, int count,
            const QString& logpath) {
    const int fd = ::open(QFile::encodeName(logpath).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open a log");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        work(root, process, seed, count, fd);
        ::_exit(0);
    }
    ::close(fd);
    return pid;
}

// One round: both processes run `count` operations each (or until killed
// after `killus`), then the catalog is checked against `expected`, which
// is brought up to date. Returns the number of failures.
int runround(const QString& root, std::uint32_t seed, int count, int killus,
             std::map<int, int>& expected, Tally& tally, int& registered) {
    const QString logs[2] = {root + QStringLiteral("log0"), root + QStringLiteral("log1")};
    pid_t pids[2];
    for (int p = 0; p < 2; ++p)
        pids[p] = start(root + QStringLiteral("catalog/"), p, seed * 2 + std::uint32_t(p), count,
                        logs[p]);
    if (killus >= 0) {
        ::usleep(useconds_t(killus));
        ::kill(pids[0], SIGKILL);
        ::kill(pids[1], SIGKILL);
    }
    int failures = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (killus < 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::fprintf(stderr, "a process ended badly\n");
            ++failures;
        }
    }
    // A document whose file count may differ by one, and may lack a section.
    std::map<int, std::pair<int, int>> slack; // token -> (least, most) change beyond the logs
    std::set<int> cut;
    for (const QString& path : logs) {
        const Log log = readlog(path, tally);
        for (const auto& [token, n] : log.counted)
            expected[token] += n;
        if (!log.inflight) continue;
        const Record r = *log.inflight;
        cut.insert(r.token);
        if (r.kind == Copy || r.kind == Create) ++slack[r.token].second;
        if (r.kind == Delete) --slack[r.token].first;
    }
    const QString catalogroot = root + QStringLiteral("catalog/");
    Scan now = scan(catalogroot);
    for (const QString& fault : now.faults)
        std::fprintf(stderr, "%s\n", qPrintable(fault));
    failures += int(now.faults.size());
    std::set<int> tokens;
    for (const auto& [t, n] : expected)
        tokens.insert(t);
    for (const auto& [t, n] : now.files)
        tokens.insert(t);
    for (const int t : tokens) {
        const int diff = now.files[t] - expected[t];
        if (diff < slack[t].first || diff > slack[t].second) {
            std::fprintf(stderr, "document #%d: %d files, %d expected\n", t, now.files[t],
                         expected[t]);
            ++failures;
        }
        expected[t] = now.files[t];
    }
    for (const auto& [name, token] : now.unsectioned) {
        if (!cut.count(token)) {
            std::fprintf(stderr, "%s: a document without a section\n", qPrintable(name));
            ++failures;
            continue;
        }
        // Registered as a click on its folder would, keeping its number.
        for (int f = 0; f < foldercount; ++f) {
            const QString dir = folderdir(catalogroot, f);
            if (!QFile::exists(dir + name)) continue;
            if (platform::TIniFile(catalog::docinipath(dir))
                    .read()
                    .value(name, "Description", "\n") != "\n")
                continue;
            platform::TIniFile(catalog::docinipath(dir))
                .WriteString(name, QStringLiteral("Description"),
                             describe(token, QStringLiteral(" (нова)")));
            ++registered;
        }
    }
    return failures;
}

} // namespace

int twomain(int operations, std::uint32_t seed) {
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    lay(root + QStringLiteral("catalog/"));
    std::map<int, int> expected = scan(root + QStringLiteral("catalog/")).files;
    std::mt19937 rng(seed);
    Tally calm, killed;
    int registered = 0;
    // To their end: half the operations, shared by the two.
    QElapsedTimer timer;
    timer.start();
    int failures = runround(root, rng(), operations / 4, -1, expected, calm, registered);
    std::printf("torture two: %ld operations to their end in %lld ms: %ld done, %ld refused as "
                "changed by the other, %ld other refusals, %ld errors; %d failures\n",
                calm.operations, timer.elapsed(), calm.done, calm.changed, calm.refused,
                calm.failed, failures);
    std::fflush(stdout);
    // Killed at random moments until the other half is done.
    int kills = 0;
    while (killed.operations < operations / 2) {
        const int killus = std::uniform_int_distribution<int>(0, 100000)(rng);
        failures += runround(root, rng(), operations, killus, expected, killed, registered);
        ++kills;
    }
    std::printf("torture two: %ld operations in %d rounds killed by SIGKILL: %ld done, %ld "
                "refused as changed by the other, %ld other refusals, %ld errors; %d files "
                "registered after a kill; %d failures in all\n",
                killed.operations, kills, killed.done, killed.changed, killed.refused,
                killed.failed, registered, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace torture
