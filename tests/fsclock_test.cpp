// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/fsclock.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using catalog::FileSystemClocks;

constexpr qint64 second = 1'000'000'000;
constexpr qint64 minute = 60 * second;

// A file system's clock as the steady clock sees it: offset, running at its
// own rate (parts per million off), its stamps cut to whole seconds.
struct ServerClock {
    qint64 offset;
    double ppm = 0;
    qint64 at(qint64 steady) const { return offset + steady + qint64(double(steady) * ppm / 1e6); }
    qint64 stamp(qint64 steady) const {
        const qint64 t = at(steady);
        return t - (t % second + second) % second;
    }
};

TEST(FileSystemClocks, NothingSeenIsNothingReached) {
    FileSystemClocks clocks;
    EXPECT_EQ(clocks.reached(7, 1000), std::numeric_limits<qint64>::min());
    clocks.observe(8, 5 * second, 100);
    EXPECT_EQ(clocks.reached(7, 1000), std::numeric_limits<qint64>::min()) << "another device";
}

TEST(FileSystemClocks, NeverAheadOfTheServerAndCloseBehindIt) {
    // Servers minutes ahead or behind, a little fast or slow; files stamped
    // at random moments, their answers back after up to 50 ms; the bound at
    // random later and earlier moments.
    const ServerClock servers[] = {
        {7 * minute}, {-7 * minute}, {3 * minute, 50}, {-3 * minute, -50}, {0, 20}};
    std::mt19937_64 random(5);
    for (const ServerClock& server : servers) {
        FileSystemClocks clocks;
        qint64 now = 1'000 * second;
        qint64 lateststamp = 0;
        for (int i = 0; i < 2000; ++i) {
            now += qint64(random() % (30 * second)); // up to half a minute between looks
            const qint64 stamped = now - qint64(random() % (10 * minute)); // a file changed earlier
            lateststamp = std::max(lateststamp, stamped);
            const qint64 back = now + qint64(random() % (50'000'000));
            clocks.observe(1, server.stamp(stamped), back);
            for (const qint64 at : {now, back, now - qint64(random() % minute), now + minute}) {
                ASSERT_LE(clocks.reached(1, at), server.at(at)) << i;
            }
        }
        // A file changed right before it was asked about gives a bound within
        // the tick and the wait of the answer of the server's own time.
        clocks.observe(1, server.stamp(now), now + 1000);
        EXPECT_GE(clocks.reached(1, now + 10 * second), server.at(now + 10 * second) - 2 * second);
    }
}

TEST(FileSystemClocks, EachFileSystemHasItsOwnClock) {
    FileSystemClocks clocks;
    clocks.observe(1, 100 * second, 10 * second); // 90 s ahead of the steady clock
    clocks.observe(2, 5 * second, 10 * second);   // 5 s behind it
    // Ten seconds on, less what two clocks may drift apart meanwhile.
    EXPECT_EQ(clocks.reached(1, 20 * second), 110 * second - 10 * second / 10'000);
    EXPECT_EQ(clocks.reached(2, 20 * second), 15 * second - 10 * second / 10'000);
}

TEST(FileSystemClocks, AnOldBoundAllowsForAServerClockRunningSlow) {
    // One answer stamped the very moment it came back, then nothing better
    // for ten hours, from a server whose clock loses 50 ppm.
    const ServerClock server{-7 * minute, -50};
    FileSystemClocks clocks;
    const qint64 t0 = 1'000 * second;
    clocks.observe(1, server.at(t0), t0);
    const qint64 later = t0 + 10 * 60 * minute;
    clocks.observe(1, server.at(t0), later); // the same file, unchanged
    EXPECT_LE(clocks.reached(1, later), server.at(later));
    EXPECT_GE(clocks.reached(1, later), server.at(later) - 4 * second);
}

} // namespace
