// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/searchcommand.h"

#include "catalog/catalogcache.h"
#include "desktop/installlayout.h"
#include "fulltext/extract.h"
#include "fulltext/indexer.h"
#include "platform/background.h"
#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/paths.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace app {

namespace {

// "\r12 з 340" on the terminal while a pass runs, wiped at its end.
class ProgressLine {
  public:
    // Without a terminal no thread starts, and the destructor knows this by m_thread not being
    // joinable.
    explicit ProgressLine(fulltext::PassControl& control) : m_control(control) {
        if (!platform::stderristerminal()) return;
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_done) {
                // Waiting comes before printing, so a pass that ends within 200 ms normally shows
                // nothing. The lock is released during the wait, which lets the destructor set
                // m_done.
                m_wake.wait_for(lock, std::chrono::milliseconds(200));
                if (m_done) break;
                const QString line = QStringLiteral("\rІндексування документів: %1 з %2")
                                         .arg(m_control.done.load())
                                         .arg(m_control.total.load());
                std::fputs(line.toUtf8().constData(), stderr);
                std::fflush(stderr);
                m_shown = true;
            }
        });
    }
    ~ProgressLine() {
        if (!m_thread.joinable()) return;
        {
            // Setting m_done under the lock keeps the wake from falling between the thread's test
            // of it and its wait, which would delay the end by up to 200 ms.
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_wake.notify_all();
        }
        // Joined before m_shown is read and before the members the thread uses are destroyed.
        m_thread.join();
        if (m_shown) std::fputs("\r\033[K", stderr);
    }

  private:
    // Only a reference: the control must outlive this object, as it does in runsearch, where it is
    // declared first.
    fulltext::PassControl& m_control;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_shown = false;
    std::thread m_thread;
};

void complain(const QString& text) {
    std::fprintf(stderr, "foldarium: %s\n", text.toUtf8().constData());
}

} // namespace

int runsearch(const std::string& words) {
    const QString text = QString::fromUtf8(words);
    // Checked before the catalog is loaded, so words that give no query cost no indexing.
    if (fulltext::matchquery(text).isEmpty()) {
        complain(QStringLiteral("--search needs at least one word to find"));
        return 2;
    }
    try {
        const QString dir = platform::settleprogramdir();
        platform::TreeData tree;
        catalog::PathIndex paths;
        catalog::CatalogCache cache;
        cache.load(dir, tree, paths);
        const std::vector<fulltext::Document> documents = fulltext::documentsof(tree, paths);

        fulltext::Index index(fulltext::indexfile(dir));
        const int extractors = platform::parallelthreads();
        fulltext::Extractor extractor(extractors);
        fulltext::PassControl control;
        {
            // The inner scope ends the progress line before the first match is printed, so the two
            // do not mix on a terminal.
            const ProgressLine progress(control);
            fulltext::updateindex(index, extractor, extractors, documents, control);
        }
        const std::vector<fulltext::Hit> hits = index.search(text, -1);
        for (const fulltext::Hit& hit : hits) {
            // If diskpath fails, the match is still printed with the path the index holds.
            QString path = hit.path;
            try {
                path = platform::diskpath(hit.path);
            } catch (const platform::Error&) {
            }
            // A single tab separates the readable part from the path, as in "cabinet / folder /
            // description", tab, path.
            const QString line = hit.cabinet + QStringLiteral(" / ") + hit.folder +
                                 QStringLiteral(" / ") + hit.description + QLatin1Char('\t') +
                                 path + QLatin1Char('\n');
            std::fputs(line.toUtf8().constData(), stdout);
        }
        std::fflush(stdout);
        return hits.empty() ? 1 : 0;
    } catch (const std::exception& error) {
        // Errors share code 2 with unusable words, which leaves 1 to mean only that nothing
        // matched.
        complain(QString::fromUtf8(error.what()));
        return 2;
    }
}

} // namespace app
