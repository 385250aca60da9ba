// SPDX-License-Identifier: GPL-3.0-or-later
#include "fulltext/indexer.h"

#include "fulltext/extract.h"
#include "platform/background.h"
#include "platform/parallel.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include <QElapsedTimer>
#include <QSet>
#include <deque>
#include <optional>

namespace fulltext {

namespace {

// How a document's file came out, as the index keeps it.
constexpr int describedonly = 100; // no extractor for its kind, or no file

// Entry i belongs to documents[i]. An empty disk comes with a default Identity.
struct Looked {
    QString disk; // empty: no file there
    Identity identity;
};

// The path is tried as given, and only when that fails is diskpath() asked for another spelling.
// An exception from either counts as no file, so one unreachable document does not end the pass.
Looked look(const QString& path) {
    auto ask = [](const QString& p) -> std::optional<platform::FileInfo> {
        try {
            return platform::fileops().stat(p);
        } catch (...) {
            return std::nullopt;
        }
    };
    QString disk = path;
    std::optional<platform::FileInfo> info = ask(disk);
    if (!info) {
        // A name spelled in another letter case than on disk, or a Windows path.
        try {
            disk = platform::diskpath(path);
        } catch (...) {
            return {};
        }
        info = ask(disk);
    }
    // A directory or other non-regular entry counts as a missing file.
    if (!info || !info->isregular) return {};
    return {disk, {info->device, info->inode, info->size, info->mtimens, info->ctimens}};
}

// What a reader hands to the writer. The item indexes documents and looked, not toread.
struct Done {
    int item;
    Extraction extraction;
};

// Works in three steps: stat every document, settle in one transaction those that need no reading,
// then extract the rest on reader threads. Only the calling thread touches the index.
PassCounts pass(Index& index, Extractor& extractor, int extractors,
                const std::vector<Document>& documents, PassControl& control) {
    PassCounts counts;
    const int n = int(documents.size());
    control.total = n;
    control.done = 0;

    // Sized in full beforehand, so parallel workers each fill their own slots and need no lock.
    std::vector<Looked> looked(size_t(n), Looked{});
    auto lookat = [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            looked[size_t(i)] = look(documents[size_t(i)].path);
    };
    if (platform::fileops().concurrent())
        platform::parallelfor(n, 64, lookat);
    else
        lookat(0, n);
    if (control.stop) return counts;

    QHash<QString, Index::Row> rows = index.rows();
    std::vector<int> toread;
    index.begin();
    {
        for (int i = 0; i < n; ++i) {
            const Document& d = documents[size_t(i)];
            const auto row = rows.find(d.path);
            if (row != rows.end()) row->seen = true;
            // A missing file is compared by its default Identity, the same value put() is given
            // below, so a document that stays without a file is not written again each pass.
            if (row == rows.end() || row->identity != looked[size_t(i)].identity) {
                if (!looked[size_t(i)].disk.isEmpty() && extractable(looked[size_t(i)].disk)) {
                    toread.push_back(i);
                    // Not counted in done yet: the writer loop counts it once its result is put.
                    continue;
                }
                index.put(d, looked[size_t(i)].identity, describedonly, {});
                ++counts.described;
            } else if (row->labels != labelsof(d)) {
                index.relabel(row->id, d);
                ++counts.relabelled;
            } else {
                ++counts.unchanged;
            }
            ++control.done;
        }
        // Rows that no document claimed above belong to paths the catalog no longer has.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it->seen) continue;
            index.remove(it->id);
            ++counts.removed;
        }
    }
    index.commit();

    // The readers take the files in turn; this thread writes what they give,
    // a few documents to a transaction, so another instance and a search wait
    // little and a stop loses nothing.
    const int readers = std::max(1, std::min(extractors, int(toread.size())));
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable ready, room;
    std::deque<Done> queue;
    // Set before any thread starts; otherwise the writer could see 0 and leave before the first
    // reader has begun.
    int working = toread.empty() ? 0 : readers;
    // Bounds the extracted texts held in memory: 4 readers leave at most 8 waiting, except during
    // a stop.
    const size_t capacity = size_t(2 * readers);
    auto waitunpaused = [&control] {
        std::unique_lock lock(control.mutex);
        control.wake.wait(lock, [&control] { return !control.paused || control.stop; });
    };
    std::vector<std::thread> threads;
    if (!toread.empty()) {
        for (int t = 0; t < readers; ++t)
            threads.emplace_back([&] {
                platform::lowerthreadpriority();
                for (;;) {
                    waitunpaused();
                    if (control.stop) break;
                    // Taken only after the pause and stop checks, so a file once claimed is also
                    // extracted and queued.
                    const int k = next++;
                    if (k >= int(toread.size())) break;
                    const int item = toread[size_t(k)];
                    Extraction x = extractor.extract(looked[size_t(item)].disk);
                    std::unique_lock lock(mutex);
                    // A stop lifts the limit, so a finished extraction is still queued and not
                    // thrown away.
                    room.wait(lock, [&] { return queue.size() < capacity || control.stop; });
                    queue.push_back({item, std::move(x)});
                    ready.notify_one();
                }
                std::lock_guard lock(mutex);
                // Lowered under the mutex after this reader's last push, so an empty queue with
                // working at 0 means nothing more will come.
                --working;
                ready.notify_one();
            });
    }
    // Declared after everything the readers refer to, so it is destroyed first and joins them
    // while those objects still exist. If an index call throws, nobody empties the queue any more,
    // and the stop releases readers waiting for room. Notifying under each mutex keeps a reader
    // from missing the wake between its test and its sleep.
    struct Joiner {
        std::vector<std::thread>& threads;
        PassControl& control;
        std::condition_variable& room;
        std::mutex& mutex;
        ~Joiner() {
            if (threads.empty()) return;
            {
                std::lock_guard lock(mutex);
                if (std::uncaught_exceptions()) control.stop = true;
                room.notify_all();
            }
            {
                std::lock_guard lock(control.mutex);
                control.wake.notify_all();
            }
            for (std::thread& t : threads)
                t.join();
        }
    } joiner{threads, control, room, mutex};

    bool open = false;
    int pending = 0;
    QElapsedTimer since;
    auto flush = [&] {
        if (!open) return;
        index.commit();
        open = false;
        pending = 0;
    };
    for (;;) {
        std::optional<Done> got;
        {
            std::unique_lock lock(mutex);
            ready.wait_for(lock, std::chrono::milliseconds(250),
                           [&] { return !queue.empty() || working == 0; });
            // The queue is tested before working, so results left by readers that have ended, also
            // after a stop, are still written.
            if (!queue.empty()) {
                got = std::move(queue.front());
                queue.pop_front();
                room.notify_one();
            } else if (working == 0) {
                break;
            }
        }
        if (!got) {
            flush(); // paused or slow: what is read is kept
            continue;
        }
        if (!open) {
            index.begin();
            open = true;
            since.start();
        }
        const Document& d = documents[size_t(got->item)];
        const bool ok = got->extraction.status == ExtractStatus::ok;
        // The identity dates from before the reading, so a file changed in the meantime differs at
        // the next pass and is read again. A failed extraction is stored with its status too, and
        // is not retried while the file stays the same.
        index.put(d, looked[size_t(got->item)].identity, int(got->extraction.status),
                  ok ? QStringView(got->extraction.text) : QStringView());
        ok ? ++counts.read : ++counts.skipped;
        ++control.done;
        if (++pending >= 32 || since.elapsed() > 500) flush();
    }
    flush();
    // An empty list finishes at once, as 0 == 0. A stop that comes after the last document still
    // gives false.
    counts.finished = !control.stop && control.done == n;
    return counts;
}

} // namespace

std::vector<Document> documentsof(const platform::TreeData& tree, const catalog::PathIndex& paths) {
    std::vector<Document> documents;
    QSet<QString> seen;
    // Both are indexed by the same node number, so only the part they share is walked.
    const int n = std::min(tree.size(), paths.size());
    QString cabinet, folder;
    for (int i = 0; i < n; ++i) {
        switch (tree[i].level) {
        case 0:
            cabinet = tree.text(i).toString();
            break;
        case 1:
            folder = tree.text(i).toString();
            break;
        case 2: {
            QString path = paths.at(i);
            // Leaves the switch, not the loop. A path met again under another folder keeps the
            // cabinet and folder of its first place.
            if (seen.contains(path)) break;
            seen.insert(path);
            documents.push_back({std::move(path), tree.text(i).toString(), cabinet, folder});
            break;
        }
        default:
            break;
        }
    }
    return documents;
}

PassCounts updateindex(Index& index, Extractor& extractor, int extractors,
                       const std::vector<Document>& documents, PassControl& control) {
    for (int attempt = 0;; ++attempt) {
        try {
            return pass(index, extractor, extractors, documents, control);
        } catch (const IndexError& error) {
            // A cache gone bad is made anew, once a pass.
            if (!error.damaged || attempt > 0) throw;
            index.rebuild();
        }
    }
}

BackgroundIndexer::BackgroundIndexer(QString indexfile, int extractors)
    : m_file(std::move(indexfile)), m_extractors(std::max(1, extractors)),
      m_extractor(std::make_unique<Extractor>(m_extractors)) {
    // Started last, when all the members run() uses are built.
    m_thread = std::thread([this] { run(); });
}

BackgroundIndexer::~BackgroundIndexer() {
    {
        // The quit flag wakes an idle run(), the stop ends a running pass, and the wake below
        // frees readers held by a pause; without all three the join could hang.
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_control.stop = true;
        m_changed.notify_all();
    }
    {
        std::lock_guard lock(m_control.mutex);
        m_control.wake.notify_all();
    }
    m_thread.join();
}

// A list not yet begun is replaced, so of two quick calls only the second may get a pass. Running
// is set here already, so a wait() right after blocks.
void BackgroundIndexer::update(std::vector<Document> documents) {
    std::lock_guard lock(m_mutex);
    m_next = std::move(documents);
    m_hasnext = true;
    m_running = true;
    m_control.stop = true;
    m_changed.notify_all();
    // Taken while m_mutex is held; no code here takes the two in the opposite order, which could
    // deadlock.
    std::lock_guard wake(m_control.mutex);
    m_control.wake.notify_all();
}

void BackgroundIndexer::setpaused(bool paused) {
    std::lock_guard lock(m_control.mutex);
    // Changed under the mutex the readers wait with, so none misses the wake. A file already being
    // extracted is finished first.
    m_control.paused = paused;
    m_control.wake.notify_all();
}

bool BackgroundIndexer::paused() const {
    return m_control.paused;
}

BackgroundIndexer::Progress BackgroundIndexer::progress() const {
    std::lock_guard lock(m_mutex);
    return {m_control.done, m_control.total, m_running, m_error};
}

void BackgroundIndexer::wait() {
    std::unique_lock lock(m_mutex);
    // A paused pass still counts as running, so this blocks until it is resumed or replaced and
    // done.
    m_changed.wait(lock, [this] { return !m_running || m_quit; });
}

void BackgroundIndexer::run() {
    platform::lowerthreadpriority();
    std::unique_ptr<Index> index;
    for (;;) {
        std::vector<Document> documents;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_hasnext || m_quit; });
            if (m_quit) return;
            documents = std::move(m_next);
            m_hasnext = false;
            // Cleared in the same locked step that takes the list. Done later, it could wipe out
            // the stop of a newer update().
            m_control.stop = false;
        }
        QString error;
        try {
            if (!index) index = std::make_unique<Index>(m_file);
            updateindex(*index, *m_extractor, m_extractors, documents, m_control);
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            index.reset(); // opened afresh by the next pass
        }
        std::lock_guard lock(m_mutex);
        m_error = error;
        // Stays true when a new list came during the pass, so wait() does not return between the
        // two. A pass without an exception also clears the earlier error.
        m_running = m_hasnext;
        m_changed.notify_all();
    }
}

} // namespace fulltext
