// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog load, with what the catalog files gave kept in memory for the
// run, so that a reload pays only for the files that changed on disk: the
// files looked at and read (CatalogFiles), put in tree order (CatalogOrder),
// then the tree and the path index filled in (TreeFill) while the snapshot
// text is made and written aside (CatalogSnapshot).
//
// What a load gives (tree, path index, snapshot text) is exactly what a load
// with an empty cache gives at that moment. Unchanged cabinets, folders and
// documents keep their texts: the tree and the path index share the cache's
// buffers instead of copying them. Nothing is written but the snapshot, and
// that only when the file does not hold its bytes already.
#include "catalog/pathindex.h"
#include "platform/treedata.h"
#include "storage/fileops.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace catalog {

class CatalogCache {
  public:
    CatalogCache();
    ~CatalogCache();
    CatalogCache(const CatalogCache&) = delete;
    CatalogCache& operator=(const CatalogCache&) = delete;

    // Loads every cabinet of programdir's bookcase.ini into `tree` and
    // `pathlist`, both emptied first (their own storage kept), in pre-order,
    // and makes snapshot() the snapshot text of the result. `programdir` (a
    // disk path ending in a separator) is also what relative catalog paths
    // are taken against. An error (a catalog file that throws while read, or
    // one too large to read) leaves the nodes before that file joins the tree,
    // and propagates.
    // With `snapshotpath`, a load that goes through also writes the snapshot
    // text there, as writesnapshot() does, on another thread while the caller
    // goes on with the tree: waitsnapshot() waits for it and throws its error.
    // The snapshot text is made aside either way; whatever asks the cache
    // anything waits for it.
    void load(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist,
              const QString& snapshotpath = {});
    void waitsnapshot();
    // The snapshot text of the last load's tree: platform::snapshottext() of it.
    const QByteArray& snapshot() const;
    // Whether snapshot() holds neither '?' nor a no-break space, known
    // without a scan of it.
    bool snapshotplain() const;
    // Writes snapshot() to the snapshot file at `path` unless that file holds
    // exactly those bytes already. Fails as platform::writesnapshot().
    void writesnapshot(const QString& path);
    // Forgets everything: the next load reads every file.
    void clear();
    // Trusts nothing kept: the next load reads every file and lists every
    // directory again, as the first load of a run does, into the storage it
    // already has.
    void invalidate();

    // What the last load did, for tests and benchmarks.
    struct Counts {
        int filesread = 0;      // catalog files read from disk
        int filesreused = 0;    // catalog files answered from an earlier load
        int listings = 0;       // directories listed
        int listingsreused = 0; // listings answered from an earlier load
        bool snapshotwritten = false;
    };
    const Counts& counts() const;
    // The mounts of the last load's catalog that take no writes from this
    // workstation (see platform::UnsafeMount), each once, in tree order of
    // the first catalog file found on it; asked of each file system once a
    // load, not of each directory.
    const std::vector<platform::UnsafeMount>& unsafemounts() const;
    // Heap bytes held beyond the texts that the tree and the path index share.
    qsizetype memory() const;

    // How recent a file's times may be, by its own file system's clock,
    // before its contents are not kept for the next load (see CatalogFiles).
    // The default, 2 s, is more than the coarsest timestamp granularity of
    // the file systems a catalog lives on. Tests shorten it; zero or less
    // restores it.
    static void setracywindow(qint64 nanoseconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace catalog
