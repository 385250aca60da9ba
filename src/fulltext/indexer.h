// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing a catalog's full-text index up to date with the documents a load
// found: each file is asked for its identity, and only one that is new or
// changed since the index saw it is read again (once, through the isolated
// extractors); documents the catalog no longer holds leave the index. No
// catalog file is read and no lock is taken: the documents come from the tree
// and the path index the load made.
//
// Each document is committed as soon as it is read, so a pass stopped by a
// pause, a new catalog or the end of the program goes on where it stopped.
#include "catalog/pathindex.h"
#include "fulltext/index.h"
#include "platform/treedata.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fulltext {

class Extractor;

// The documents of a loaded tree (level 2 nodes) with their cabinets and
// folders, in tree order, each path once.
std::vector<Document> documentsof(const platform::TreeData& tree, const catalog::PathIndex& paths);

// What a pass did.
struct PassCounts {
    int unchanged = 0;
    int read = 0;      // texts taken out of files
    int skipped = 0;   // files an extractor gave up on: damaged, encrypted, too large, ...
    int described = 0; // documents indexed by their description alone
    int relabelled = 0;
    int removed = 0;
    bool finished = false; // every document looked at
};

// How a pass is steered and watched from another thread.
struct PassControl {
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::mutex mutex; // with `wake`, for a paused pass
    std::condition_variable wake;
};

// One pass over `documents` on the calling thread, reading on up to
// `extractors` threads through `extractor`. A damaged index is thrown away
// and filled again within the pass. Throws IndexError when the index cannot
// be used at all.
PassCounts updateindex(Index& index, Extractor& extractor, int extractors,
                       const std::vector<Document>& documents, PassControl& control);

// The pass of the main window: on a thread of its own at low priority,
// started again on each new list of documents.
class BackgroundIndexer {
  public:
    BackgroundIndexer(QString indexfile, int extractors);
    ~BackgroundIndexer(); // stops the pass and waits for it
    BackgroundIndexer(const BackgroundIndexer&) = delete;
    BackgroundIndexer& operator=(const BackgroundIndexer&) = delete;

    // The documents of the catalog as the last load found them: the running
    // pass stops and one over these begins.
    void update(std::vector<Document> documents);
    void setpaused(bool paused);
    bool paused() const;

    struct Progress {
        int done = 0, total = 0;
        bool running = false; // a pass is under way (or paused)
        QString error;        // why the index cannot be used, if it cannot
    };
    Progress progress() const;
    // Blocks until no pass is under way (tests and benchmarks).
    void wait();
    const QString& indexfile() const { return m_file; }

  private:
    void run();
    QString m_file;
    int m_extractors;
    std::unique_ptr<Extractor> m_extractor;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Document> m_next;
    bool m_hasnext = false;
    bool m_running = false;
    bool m_quit = false;
    QString m_error;
    PassControl m_control;
    std::thread m_thread;
};

} // namespace fulltext
