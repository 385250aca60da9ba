#pragma once
// Independent pieces of one job spread over a few threads: a catalog on a
// slow disk or a share spends most of a load waiting for the file system,
// one question at a time.
#include <functional>

namespace platform {

// Calls work(begin, end) over consecutive ranges that together cover
// [0, count), at most `grain` items each, on up to parallelthreads() threads,
// the caller's among them; returns when every range is done. `work` must not
// throw and must be safe to run on several threads at once. A small count runs
// on the caller's thread alone.
void parallelfor(int count, int grain, const std::function<void(int begin, int end)>& work);

// How many threads parallelfor() uses at most: the processors, but no more
// than 8 (beyond that the file system is the limit).
int parallelthreads();

} // namespace platform
