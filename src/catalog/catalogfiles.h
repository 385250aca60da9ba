// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog files as the loads of one run found them, and the plan of a
// load: which files it asks about, in what order, on how many threads.
//
// A load asks the file system about each catalog file once and answers from
// what an earlier load read only when the file is still the one read then
// (device, inode, size, modification and change times in nanoseconds) and its
// times were already older than the racy window when it was read, judged by
// that file system's own clock (see FileSystemClocks): a change within one
// timestamp tick keeps every field, so a recent file is read again on every
// load until it has aged. A file read anew is opened once, its identity asked
// of the open file. A file that is missing or cannot be read is never kept:
// every load tries it again. The directory listings that resolve names
// without regard to case are kept the same way (see DiskNames).
//
// The bookcase, then every cabinet's FOLDER.INI, then every folder's DOC.INI
// are looked at, each kind together, on several threads where the file layer
// allows it. A file's error (one that throws while read or decoded, or one
// too large to read) ends the order where that file joins the tree.
#include "catalog/catalogorder.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace catalog {

class CatalogFiles {
  public:
    CatalogFiles();
    ~CatalogFiles();
    CatalogFiles(const CatalogFiles&) = delete;
    CatalogFiles& operator=(const CatalogFiles&) = delete;

    // Looks at the catalog of `programdir` (a disk path ending in a separator,
    // against which relative catalog paths are taken) and puts its pieces in
    // `order`, which ends early at a file that failed. The pieces stay valid
    // until the next look() or invalidate(). Anything else that fails (memory)
    // throws, leaving `order` to be cleared by the next look.
    void look(const QString& programdir, CatalogOrder& order);
    // Trusts nothing kept: the next look reads every file and lists every
    // directory again, into the storage it already has.
    void invalidate();

    // What the last look did, for tests and benchmarks.
    struct Counts {
        int filesread = 0;      // catalog files read from disk
        int filesreused = 0;    // catalog files answered from an earlier load
        int listings = 0;       // directories listed
        int listingsreused = 0; // listings answered from an earlier load
    };
    Counts counts() const;
    // One directory of each file system that the last look read catalog
    // files from, the first in tree order: for what is asked of a file
    // system rather than of each of its files.
    QStringList filesystemdirs() const;
    // Heap bytes held beyond the texts that a tree and path index share.
    qsizetype memory() const;

    // How recent a file's times may be, by its file system's clock, before
    // its contents are not kept: more than the coarsest timestamp tick of the
    // file systems a catalog lives on (2 s, FAT's). Tests shorten it; zero or
    // less restores it.
    static void setracywindow(qint64 nanoseconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace catalog
