// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalogcache.h"

#include "catalog/catalogfiles.h"
#include "catalog/catalogorder.h"
#include "catalog/catalogsnapshot.h"
#include "catalog/treefill.h"
#include "platform/parallel.h"
#include "storage/fileops.h"
#include "storage/fileserver_posix.h"

#include <algorithm>
#include <exception>

namespace catalog {

struct CatalogCache::Impl {
    CatalogFiles files;
    CatalogOrder order; // the last load's, valid while `files` keeps its pieces
    TreeFill fill;
    CatalogSnapshot snapshot;
    Counts counts;
    std::vector<platform::UnsafeMount> unsafemounts; // the last load's

    // The snapshot's share of a load, on another thread: its text, then, when
    // the load asked for it and went through, the file.
    platform::Aside aside;
    QString snapshotfile;             // where this load's text goes; empty: nowhere
    std::exception_ptr snapshoterror; // of writing it

    // Whatever runs aside is done: before anything of the cache is used.
    void settled() { aside.wait(); }
    ~Impl() { aside.join(); }

    void makesnapshot() {
        snapshot.make(order);
        if (order.failure || snapshotfile.isEmpty()) return;
        try {
            counts.snapshotwritten = snapshot.write(snapshotfile);
        } catch (...) {
            snapshoterror = std::current_exception();
        }
    }

    void load(const QString& programdir, platform::TreeData& tree, PathIndex& paths,
              const QString& snapshotpath) {
        settled();
        tree.reset();
        paths.reset();
        counts = {};
        snapshotfile = snapshotpath;
        snapshoterror = nullptr;
        files.look(programdir, order);
        const CatalogFiles::Counts looked = files.counts();
        counts.filesread = looked.filesread;
        counts.filesreused = looked.filesreused;
        counts.listings = looked.listings;
        counts.listingsreused = looked.listingsreused;
        findunsafemounts();
        if (!order.bookcase && order.failure) std::rethrow_exception(order.failure); // no node
        // The file layer of tests counts on one thread; the real one is shared.
        if (platform::fileops().concurrent())
            aside.start([this] { makesnapshot(); });
        else
            makesnapshot();
        fill.fill(order, tree, paths);
        // What comes before the failed file is in the tree, as when each file
        // was read at its turn.
        if (order.failure) std::rethrow_exception(order.failure);
    }

    void findunsafemounts() {
        unsafemounts.clear();
        for (const QString& dir : files.filesystemdirs()) {
            auto mount = platform::fileops().unsafemount(dir);
            if (mount &&
                std::find(unsafemounts.begin(), unsafemounts.end(), *mount) == unsafemounts.end())
                unsafemounts.push_back(std::move(*mount));
        }
    }

    void waitsnapshot() {
        settled();
        if (snapshoterror) std::rethrow_exception(std::exchange(snapshoterror, nullptr));
    }

    void writesnapshot(const QString& path) {
        settled();
        counts.snapshotwritten = false;
        counts.snapshotwritten = snapshot.write(path);
    }

    qsizetype memory() const {
        return files.memory() + snapshot.memory() + fill.memory() +
               qsizetype(order.cabinets.capacity() * sizeof(CatalogOrder::Cabinet) +
                         order.documents.capacity() * sizeof(Piece*));
    }
};

CatalogCache::CatalogCache() : d(std::make_unique<Impl>()) {}
CatalogCache::~CatalogCache() = default;

void CatalogCache::load(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist,
                        const QString& snapshotpath) {
    platform::posix::forgetmounts(); // a mount remade meanwhile is judged afresh
    d->load(programdir, tree, pathlist, snapshotpath);
}

void CatalogCache::waitsnapshot() {
    d->waitsnapshot();
}

const QByteArray& CatalogCache::snapshot() const {
    d->settled();
    return d->snapshot.text();
}

bool CatalogCache::snapshotplain() const {
    d->settled();
    return d->snapshot.plain();
}

void CatalogCache::writesnapshot(const QString& path) {
    d->writesnapshot(path);
}

void CatalogCache::clear() {
    d->settled();
    d = std::make_unique<Impl>();
}

void CatalogCache::invalidate() {
    d->settled();
    d->files.invalidate();
}

const CatalogCache::Counts& CatalogCache::counts() const {
    d->settled();
    return d->counts;
}

const std::vector<platform::UnsafeMount>& CatalogCache::unsafemounts() const {
    return d->unsafemounts;
}

qsizetype CatalogCache::memory() const {
    d->settled();
    return d->memory();
}

void CatalogCache::setracywindow(qint64 nanoseconds) {
    CatalogFiles::setracywindow(nanoseconds);
}

} // namespace catalog
