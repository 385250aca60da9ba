// SPDX-License-Identifier: GPL-3.0-or-later
// INI writes killed at random moments: after each kill the file holds the
// text before or after the step that was running (never a torn or mixed
// one), and the next write leaves no temporary behind.
#include "torture.h"

#include "storage/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

namespace torture {

namespace {

using platform::IniEntry;
using platform::IniText;
using platform::TIniFile;

// A step is plain data so that it can be carried out twice: run() applies it to the file on disk
// through TIniFile, and apply() works out the same change in memory on an IniText. inimain()
// compares the two results, so a new kind has to be handled in both as well as drawn in
// nextstep().
struct Step {
    enum Kind { Write, Erase, WriteMany } kind;
    QList<IniEntry> entries; // Erase: the section of the first
};

QString randomtext(std::mt19937& rng, int maxlength) {
    static const QString letters =
        QStringLiteral("абвгґдеєжзиіїйклмнопрстуфхцчшщьюяABCXYZ 0123456789.,«»№");
    QString s;
    const int n = std::uniform_int_distribution<int>(0, maxlength)(rng);
    for (int i = 0; i < n; ++i)
        s += letters[std::uniform_int_distribution<int>(0, int(letters.size()) - 1)(rng)];
    return s;
}

// The same sequence in the child and in the parent's replay: one generator
// per round, seeded alike.
Step nextstep(std::mt19937& rng) {
    // Only twelve section names exist, so steps often meet a section that an earlier one wrote,
    // and overwriting and erasing get exercised along with appending.
    auto section = [&] {
        return QStringLiteral("Документ%1.doc").arg(std::uniform_int_distribution<int>(0, 11)(rng));
    };
    auto entry = [&] {
        const QString key = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                                ? QStringLiteral("Extra")
                                : QStringLiteral("Description");
        return IniEntry{section(), key, randomtext(rng, 400)};
    };
    // Out of ten equally likely values, 0 and 1 erase, 2 and 3 write three entries in one call,
    // and 4 to 9 write a single entry.
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 2) return {Step::Erase, {{section(), {}, {}}}};
    // A braced list is evaluated left to right, so the three entries take their random numbers in
    // a fixed order.
    if (kind < 4) return {Step::WriteMany, {entry(), entry(), entry()}};
    return {Step::Write, {entry()}};
}

void run(const Step& s, TIniFile& ini) {
    switch (s.kind) {
    case Step::Write:
        ini.WriteString(s.entries[0].section, s.entries[0].key, s.entries[0].value);
        break;
    case Step::Erase:
        ini.EraseSection(s.entries[0].section);
        break;
    case Step::WriteMany:
        ini.WriteStrings(s.entries);
        break;
    }
}

QByteArray apply(const Step& s, const QByteArray& before) {
    IniText text(before);
    if (s.kind == Step::Erase)
        text.erasesection(s.entries[0].section);
    else
        for (const IniEntry& e : s.entries)
            text.setvalue(e.section, e.key, e.value);
    return text.bytes();
}

// An empty optional means the file could not be opened, which keeps a missing file apart from an
// empty one.
std::optional<QByteArray> readfile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

} // namespace

int inimain(int kills, std::uint32_t seed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DOC.INI"));
    TIniFile(path).WriteString(QStringLiteral("Перший.doc"), QStringLiteral("Description"),
                               QStringLiteral("Початок"));
    std::mt19937 rng(seed);
    int failures = 0, midstep = 0, midstepafter = 0, leftovers = 0;
    for (int round = 0; round < kills; ++round) {
        // The dereference relies on the file being there: the write before the loop creates it,
        // and each round ends with another write.
        const QByteArray before = *readfile(path);
        const std::uint32_t roundseed = rng();
        Progress p;
        {
            // The child advances its own copy of this generator after the fork, so the replay
            // below starts a fresh one from the same seed.
            std::mt19937 steps(roundseed);
            TIniFile ini(path);
            p = runandkill([&](int) { run(nextstep(steps), ini); }, rng, 15000);
        }
        // The states the file may be in: after the last finished step, or
        // after the one that was running.
        std::mt19937 steps(roundseed);
        QByteArray done = before, running;
        // With started 5 and finished 4, steps 0 to 4 are folded into done, and step 5 on top of
        // them gives running. With both at -1 the loop does not run and done stays equal to
        // before.
        for (int i = 0; i <= p.started; ++i) {
            const Step s = nextstep(steps);
            if (i <= p.finished)
                done = apply(s, done);
            else
                running = apply(s, done);
        }
        const QByteArray now = readfile(path).value_or(QByteArrayLiteral("<missing>"));
        const bool inflight = p.started > p.finished;
        midstep += inflight;
        // This comes first because a step can change nothing, such as erasing an absent section;
        // done and running are then equal and the round is not counted as already after the step.
        if (now == done) {
        } else if (inflight && now == running) {
            ++midstepafter;
        } else {
            ++failures;
            std::fprintf(stderr, "round %d: the file is neither before nor after step %d\n", round,
                         p.started);
        }

        // The next write clears whatever the killed one left.
        const QStringList hidden =
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // One of the files listed is DOC.INI itself; the rest were left by the kill.
        leftovers += int(hidden.size()) - 1;
        TIniFile(path).WriteString(QStringLiteral("Torture"), QStringLiteral("Round"),
                                   QString::number(round));
        // Unlike the listing above, this one includes directories, so a leftover directory fails
        // the round too.
        const QStringList after =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (after != QStringList{QStringLiteral("DOC.INI")}) {
            ++failures;
            std::fprintf(stderr, "round %d: after the next write the directory holds %s\n", round,
                         qPrintable(after.join(QLatin1Char(' '))));
        }
    }
    std::printf("torture ini: %d kills, %d during a write (%d of them already after it), "
                "%d temporaries left by kills and cleared by the next write, %d failures\n",
                kills, midstep, midstepafter, leftovers, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace torture
