// SPDX-License-Identifier: GPL-3.0-or-later
// What the share tests run in child processes, one per workstation.
#include "share/sharechild.h"

#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/dirlocks.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "storage/sharelock.h"
#include "storage/smbclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sharetest {

namespace {

// The write as it was with only the local flock, for the figures before.
void flockonlywrite(const QString& docini, const QString& section, const QString& key,
                    const QString& value) {
    const int fd = ::open(QFile::encodeName(platform::dirpart(docini)).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw platform::IOError(33);
    try {
        platform::IniText text(platform::fileops().readall(docini).value_or(QByteArray()));
        if (!text.setvalue(section, key, value)) throw platform::IOError(5);
        platform::writeatomic(docini, text.bytes());
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// writer <DOC.INI> <section> <count> <locked|flockonly> [host]: the keys
// k0.. into the section, one write each, as workstation `host`; says how
// long each waited for the lock ("wait <ms>") and which were acknowledged
// ("done <i>"); exits with the number of failed writes.
int writer(const QStringList& args) {
    const QString docini = args.value(0), section = args.value(1);
    const int count = args.value(2).toInt();
    const bool flockonly = args.value(3) == QLatin1String("flockonly");
    if (!args.value(4).isEmpty()) platform::setsharehostname(args.value(4));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("k%1").arg(i), value = QStringLiteral("v%1").arg(i);
        try {
            if (flockonly) {
                flockonlywrite(docini, section, key, value);
                continue;
            }
            QElapsedTimer waited;
            waited.start();
            const auto lock = platform::lockdirreentrant(platform::dirpart(docini));
            std::printf("wait %.3f\n", waited.nsecsElapsed() / 1e6);
            platform::TIniFile(docini).WriteString(section, key, value); // shares the lock
            std::printf("done %d\n", i);
        } catch (const platform::Error& e) {
            ++failed;
            std::fprintf(stderr, "write %d: %s\n", i, qPrintable(e.message()));
        }
    }
    std::fflush(stdout);
    return std::min(failed, 100);
}

// hold <dir> <host> [boot pid]: takes the lock of `dir` as workstation
// `host` (of that boot, with that process id in its record), says "held"
// and waits to be killed without ever refreshing the record.
int hold(const QStringList& args) {
    platform::setsharehostname(args.value(1));
    if (!args.value(2).isEmpty()) platform::setshareboot(args.value(2));
    if (!args.value(3).isEmpty()) platform::setsharepid(args.value(3).toLongLong());
    const auto lock = platform::fileops().lockdir(args.value(0));
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        ::sleep(60);
}

struct Doc {
    QString folder, name, description;
};

// A random document of the two folders, or nothing when both are empty.
std::optional<Doc> anydocument(const QStringList& folders, QRandomGenerator& rng) {
    std::vector<Doc> docs;
    for (const QString& f : folders) {
        const platform::IniText text = platform::TIniFile(f + "DOC.INI").read();
        for (int i = 0; i < text.sectioncount(); ++i)
            docs.push_back(
                {f, text.sectionname(i), text.value(text.sectionname(i), "Description", {})});
    }
    if (docs.empty()) return std::nullopt;
    return docs[size_t(rng.bounded(int(docs.size())))];
}

// docops <cabinet dir> <tag> <count> <seed>: document operations at random
// on the folders f1 and f2 of the cabinet. Originals (their description
// starts with "orig") are never deleted, so their bytes stay somewhere.
int docops(const QStringList& args) {
    const QString cab = args.value(0), tag = args.value(1);
    const int count = args.value(2).toInt();
    QRandomGenerator rng(args.value(3).toUInt());
    const QStringList folders = {cab + "f1/", cab + "f2/"};
    int done = 0, refused = 0, errors = 0;
    for (int n = 0; n < count; ++n) {
        const auto doc = anydocument(folders, rng);
        const int op = doc ? rng.bounded(5) : 3;
        const QString other = doc && doc->folder == folders[0] ? folders[1] : folders[0];
        const QDateTime moment = QDateTime::currentDateTime().addSecs(rng.bounded(100000));
        try {
            operations::Outcome outcome;
            switch (op) {
            case 0:
                outcome =
                    operations::copydocument({doc->folder, doc->name}, doc->description, other);
                break;
            case 1:
                outcome =
                    operations::movedocument({doc->folder, doc->name}, doc->description, other);
                break;
            case 2:
                outcome = operations::renamedocument({doc->folder, doc->name}, doc->description,
                                                     doc->description + " r", moment);
                break;
            case 3:
                outcome = operations::createdocument(folders[rng.bounded(2)], cab + "new/t.txt",
                                                     "made " + tag, moment);
                break;
            default:
                if (doc->description.startsWith("orig")) continue;
                outcome = operations::deletedocument({doc->folder, doc->name}, doc->description,
                                                     operations::DeleteMode::Permanently);
                break;
            }
            (outcome.done() ? done : refused)++;
        } catch (const platform::Error& e) {
            ++errors;
            std::fprintf(stderr, "%s op %d: %s\n", qPrintable(tag), op, qPrintable(e.message()));
        }
    }
    std::printf("%s: %d done, %d refused, %d errors\n", qPrintable(tag), done, refused, errors);
    return 0;
}

// stophold <DOC.INI> <host> <stale limit ms> <fence 0|1>: as workstation
// `host`, takes the lock and reads DOC.INI, says "read" and stops itself
// (SIGSTOP); once continued, writes what it read plus a section [late].
// Says "refused" or "written".
int stophold(const QStringList& args) {
    const QString docini = args.value(0);
    platform::setsharehostname(args.value(1));
    platform::setstalelimit(args.value(2).toInt());
    platform::setsharefencing(args.value(3) != QLatin1String("0"));
    QString file;
    const auto lock = platform::lockforwrite([&] { return docini; }, file);
    platform::IniText text(platform::fileops().readall(file).value_or(QByteArray()));
    text.setvalue("late", "k", "v");
    std::printf("read\n");
    std::fflush(stdout);
    ::raise(SIGSTOP);
    try {
        platform::writeatomic(file, text.bytes());
        std::printf("written\n");
    } catch (const platform::Error& e) {
        std::printf("refused\n");
    }
    std::fflush(stdout);
    return 0;
}

// probes <dir>: asks the server for its time without end, to be killed.
int probes(const QStringList& args) {
    std::printf("probing\n");
    std::fflush(stdout);
    for (;;)
        (void)platform::servernow(args.value(0));
}

// copy <from> <to>: one document copy, to be killed midway.
int copy(const QStringList& args) {
    platform::fileops().copynoreplace(args.value(0), args.value(1));
    return 0;
}

} // namespace

int runchild(const QString& role, const QStringList& args) {
    // Each workstation's connections of the built-in client under a name of its own.
    if (role == QLatin1String("writer") || role == QLatin1String("docops"))
        platform::setsmbclientname(QStringLiteral("FOLDARIUM-") + args.value(1));
    if (role == QLatin1String("writer")) return writer(args);
    if (role == QLatin1String("hold")) return hold(args);
    if (role == QLatin1String("docops")) return docops(args);
    if (role == QLatin1String("copy")) return copy(args);
    if (role == QLatin1String("stophold")) return stophold(args);
    if (role == QLatin1String("probes")) return probes(args);
    std::fprintf(stderr, "unknown role %s\n", qPrintable(role));
    return 2;
}

} // namespace sharetest
