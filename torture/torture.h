// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Crash torture: a child works through the catalog layers while the parent
// kills it with SIGKILL at a random moment, then checks what is on disk.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <random>

namespace torture {

// What the child reports: the index of the step it starts and of the one it
// finished, in order.
struct Progress {
    int started = -1;
    int finished = -1;
};

// Runs `work(step)` for step 0, 1, ... in a child until it is killed after a
// random delay of up to `maxdelayus`. Returns what the child reported, or
// throws when the child ended by itself (a step failed).
Progress runandkill(const std::function<void(int step)>& work, std::mt19937& rng, int maxdelayus);

// Every file and directory below `root`: relative path to bytes, directories
// as "<dir>". Hidden names (our temporaries) are left out, and counted.
struct Tree {
    QMap<QString, QByteArray> entries;
    int hidden = 0;
};
Tree snapshottree(const QString& root);

inline const QByteArray dirmark = QByteArrayLiteral("<dir>");

int inimain(int kills, std::uint32_t seed);
int opsmain(int kills, std::uint32_t seed);
// Deletes into the trash and their undo, killed at random moments.
int trashmain(int kills, std::uint32_t seed);
// Two processes on one catalog, `operations` operations in all (half to their
// end, half killed at random moments).
int twomain(int operations, std::uint32_t seed);

} // namespace torture
