// SPDX-License-Identifier: GPL-3.0-or-later
// Document and folder operations killed at random moments. After each kill
// the catalog is as before or as after the operation that was running, or,
// where it was between two steps, nothing is lost: every file holds bytes it
// held before or after, everything the operation does not touch is there,
// no entry names a file or folder that is not there (unless it did so
// before), and a file without an entry lies where registration finds it.
#include "torture.h"

#include "catalog/catalogpaths.h"
#include "operations/operations.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace torture {

namespace {

const QString cab = QStringLiteral("cab/");
const char* lastkind = ""; // the kind of the step chosen last, for the report

QStringList sections(const QString& inipath) {
    return platform::TIniFile(inipath).read().sections();
}

// One step, chosen from what the catalog holds, so the child and the
// parent's replay choose alike from the same state.
void step(const QString& root, std::mt19937& rng, int round, int index) {
    const QString cabinet = root + cab;
    const QDateTime moment =
        QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(round) * 3600 + index * 61);
    auto pick = [&](const QStringList& list) {
        return list[std::uniform_int_distribution<int>(0, int(list.size()) - 1)(rng)];
    };
    const QStringList folders = sections(catalog::folderinipath(cabinet));
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (folders.size() < 2 || (kind < 8 && folders.size() < 8)) {
        lastkind = "new folder";
        operations::newfolder(cabinet, QStringLiteral("Папка %1").arg(index), moment);
        return;
    }
    const QString folder = pick(folders);
    const QString dir = catalog::folderdir(cabinet, folder);
    const QStringList docs = sections(catalog::docinipath(dir));
    if (kind < 20 || (docs.isEmpty() && kind < 50)) {
        lastkind = "delete folder";
        operations::deletefolder(cabinet, folder);
        return;
    }
    if (kind < 35 || docs.isEmpty()) {
        lastkind = "create document";
        operations::createdocument(dir, cabinet + QStringLiteral("new/Шаблон.txt"),
                                   QStringLiteral("Новий"), moment);
        return;
    }
    const operations::DocumentRef doc{dir, pick(docs)};
    // What the window would show for it.
    const QString shown =
        platform::TIniFile(catalog::docinipath(dir))
            .ReadString(doc.name, QStringLiteral("Description"), QStringLiteral("-?-"));
    const QString other = catalog::folderdir(cabinet, pick(folders));
    if (kind < 50) {
        lastkind = "copy document";
        operations::copydocument(doc, shown, other);
    } else if (kind < 65) {
        lastkind = "move document";
        operations::movedocument(doc, shown, other);
    } else if (kind < 82) {
        lastkind = "delete document";
        operations::deletedocument(doc, shown, operations::DeleteMode::Permanently);
    } else {
        lastkind = "rename document";
        operations::renamedocument(doc, shown, QStringLiteral("Перейменований"), moment);
    }
}

// Errors are outcomes too: the replay meets the same ones.
void safestep(const QString& root, std::mt19937& rng, int round, int index) {
    try {
        step(root, rng, round, index);
    } catch (const platform::Error&) {
    }
}

void lay(const QString& root, const Tree& tree) {
    QDir().mkpath(root);
    for (auto it = tree.entries.begin(); it != tree.entries.end(); ++it) {
        const QString path = root + it.key();
        if (it.value() == dirmark) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
            throw std::runtime_error("cannot lay out the replay");
    }
}

bool isini(const QString& rel) {
    const QString name = QFileInfo(rel).fileName();
    return catalog::isdocini(name) ||
           name.compare(QLatin1String("FOLDER.INI"), Qt::CaseInsensitive) == 0;
}

// Sections of the tree's INI files, as "folder/name" (documents) and
// "folder/" (folders).
QSet<QString> entriesof(const Tree& t) {
    QSet<QString> out;
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
        if (it.key() == cab + QStringLiteral("FOLDER.INI")) {
            for (const QString& s : platform::IniText(it.value()).sections())
                out.insert(cab + s + QLatin1Char('/'));
        } else if (catalog::isdocini(QFileInfo(it.key()).fileName())) {
            const QString dir = it.key().left(it.key().size() - 7);
            for (const QString& s : platform::IniText(it.value()).sections())
                out.insert(dir + s);
        }
    }
    return out;
}

// Entries whose file or directory is missing.
QSet<QString> dangling(const Tree& t) {
    QSet<QString> out;
    for (const QString& e : entriesof(t)) {
        const QString path = e.endsWith(QLatin1Char('/')) ? e.chopped(1) : e;
        if (!t.entries.contains(path)) out.insert(e);
    }
    return out;
}

// Section -> description of every entry (see entriesof()).
QMap<QString, QString> descriptions(const Tree& t) {
    QMap<QString, QString> out;
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
        const bool folders = it.key() == cab + QStringLiteral("FOLDER.INI");
        if (!folders && !catalog::isdocini(QFileInfo(it.key()).fileName())) continue;
        const QString prefix = folders ? cab : it.key().left(it.key().size() - 7);
        const platform::IniText ini(it.value());
        for (const QString& s : ini.sections())
            out.insert(prefix + s + (folders ? QStringLiteral("/") : QString()),
                       ini.value(s, QStringLiteral("Description"), QStringLiteral("<none>")));
    }
    return out;
}

QString nothinglost(const Tree& now, const Tree& before, const Tree& after) {
    // Files hold what they held before or after (each INI write is whole;
    // entries are checked below).
    for (auto it = now.entries.begin(); it != now.entries.end(); ++it) {
        if (isini(it.key())) continue;
        const auto b = before.entries.find(it.key()), a = after.entries.find(it.key());
        const bool asbefore = b != before.entries.end() && b.value() == it.value();
        const bool asafter = a != after.entries.end() && a.value() == it.value();
        if (!asbefore && !asafter)
            return it.key() + QStringLiteral(" holds bytes of neither state");
    }
    QSet<QByteArray> contents;
    for (auto it = now.entries.begin(); it != now.entries.end(); ++it)
        contents.insert(it.value());
    for (auto it = before.entries.begin(); it != before.entries.end(); ++it) {
        if (isini(it.key())) continue;
        const auto a = after.entries.find(it.key());
        const bool untouched = a != after.entries.end() && a.value() == it.value();
        if (untouched && !now.entries.contains(it.key()))
            return it.key() + QStringLiteral(" is gone though the operation keeps it");
        // A document the operation keeps somewhere (moves it) is somewhere.
        if (it.value() != dirmark && !now.entries.contains(it.key())) {
            bool kept = false;
            for (auto x = after.entries.begin(); x != after.entries.end() && !kept; ++x)
                kept = x.value() == it.value();
            if (kept && !contents.contains(it.value()))
                return it.key() + QStringLiteral(" is lost");
        }
    }
    // No entry made up; none that both states keep is gone, unless it named
    // nothing.
    const QMap<QString, QString> n = descriptions(now), b = descriptions(before),
                                 a = descriptions(after);
    const QSet<QString> wasdangling = dangling(before);
    for (auto it = n.begin(); it != n.end(); ++it)
        if (b.value(it.key(), QStringLiteral("\1")) != it.value() &&
            a.value(it.key(), QStringLiteral("\1")) != it.value())
            return it.key() + QStringLiteral(" has an entry of neither state");
    for (auto it = b.begin(); it != b.end(); ++it)
        if (a.value(it.key(), QStringLiteral("\1")) == it.value() && !n.contains(it.key()) &&
            !wasdangling.contains(it.key()))
            return it.key() + QStringLiteral(" lost its entry");
    const QSet<QString> allowed = wasdangling + dangling(after);
    for (const QString& e : dangling(now))
        if (!allowed.contains(e)) return e + QStringLiteral(" is an entry without its file");
    // A file without an entry must lie in a registered folder.
    const QSet<QString> entries = entriesof(now);
    for (auto it = now.entries.begin(); it != now.entries.end(); ++it) {
        if (it.value() == dirmark || isini(it.key()) || !it.key().startsWith(cab) ||
            it.key().startsWith(cab + QStringLiteral("new/")) || entries.contains(it.key()))
            continue;
        const QString folder = it.key().left(it.key().lastIndexOf(QLatin1Char('/')) + 1);
        if (!entries.contains(folder))
            return it.key() + QStringLiteral(" has no entry and lies in no registered folder");
    }
    return {};
}

Tree replay(const Tree& from, std::uint32_t seed, int round, int upto) {
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    lay(root, from);
    std::mt19937 rng(seed);
    for (int i = 0; i <= upto; ++i)
        safestep(root, rng, round, i);
    return snapshottree(root);
}

} // namespace

int opsmain(int kills, std::uint32_t seed) {
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    {
        Tree start;
        start.entries[QStringLiteral("cab/new/Шаблон.txt")] = QByteArrayLiteral("template\r\n");
        start.entries[QStringLiteral("cab/FOLDER.INI")] = QByteArray();
        lay(root, start);
        for (int f = 0; f < 3; ++f) {
            const QString folder = QStringLiteral("F%1").arg(f);
            QDir().mkpath(root + cab + folder);
            platform::TIniFile(root + cab + QStringLiteral("FOLDER.INI"))
                .WriteString(folder, QStringLiteral("Description"),
                             QStringLiteral("Папка ") + folder);
            for (int d = 0; d < 2; ++d) {
                const QString name = QStringLiteral("d%1.txt").arg(d);
                QFile file(root + cab + folder + QLatin1Char('/') + name);
                if (!file.open(QIODevice::WriteOnly)) return 2;
                file.write(QStringLiteral("%1 %2\r\n").arg(folder, name).toUtf8());
                file.close();
                platform::TIniFile(root + cab + folder + QStringLiteral("/DOC.INI"))
                    .WriteString(name, QStringLiteral("Description"),
                                 QStringLiteral("Документ ") + name);
            }
        }
    }
    std::mt19937 rng(seed);
    int failures = 0, midstep = 0, asafter = 0, between = 0;
    for (int round = 0; round < kills; ++round) {
        const Tree before = snapshottree(root);
        const std::uint32_t roundseed = rng();
        std::mt19937 steps(roundseed);
        const Progress p = runandkill([&](int i) { safestep(root, steps, round, i); }, rng, 40000);
        const Tree now = snapshottree(root);
        const Tree done = replay(before, roundseed, round, p.finished);
        const bool inflight = p.started > p.finished;
        midstep += inflight;
        if (now.entries == done.entries) continue;
        QString why = QStringLiteral("not as after the last finished step");
        if (inflight) {
            const Tree running = replay(before, roundseed, round, p.started);
            if (now.entries == running.entries) {
                ++asafter;
                continue;
            }
            why = nothinglost(now, done, running);
            if (why.isEmpty()) {
                ++between;
                continue;
            }
        }
        ++failures;
        std::fprintf(stderr, "round %d (step %d, %s): %s\n", round, p.started, lastkind,
                     qPrintable(why));
    }
    // Every directory written once more: no temporary of a killed write stays.
    for (const QString& folder : sections(root + cab + QStringLiteral("FOLDER.INI"))) {
        const QString docini = root + cab + folder + QStringLiteral("/DOC.INI");
        if (!QDir(root + cab + folder).exists()) continue;
        platform::TIniFile(docini).WriteString(QStringLiteral("Torture"), QStringLiteral("k"),
                                               QStringLiteral("v"));
        platform::TIniFile(docini).EraseSection(QStringLiteral("Torture"));
    }
    // A folder directory that a killed operation left unregistered: its lock
    // taken once, as any write there would, clears what a killed write left.
    for (const QString& folder : QDir(root + cab).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QString file;
        platform::lockforwrite([&] { return root + cab + folder + QStringLiteral("/DOC.INI"); },
                               file);
    }
    platform::TIniFile(root + cab + QStringLiteral("FOLDER.INI"))
        .WriteString(QStringLiteral("Torture"), QStringLiteral("k"), QStringLiteral("v"));
    platform::TIniFile(root + cab + QStringLiteral("FOLDER.INI"))
        .EraseSection(QStringLiteral("Torture"));
    const int hidden = snapshottree(root).hidden;
    if (hidden != 0) {
        ++failures;
        std::fprintf(stderr, "%d hidden files left after the last writes\n", hidden);
    }
    std::printf("torture ops: %d kills, %d during an operation (%d of them already after it, "
                "%d between two steps with nothing lost), %d failures\n",
                kills, midstep, asafter, between, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace torture
