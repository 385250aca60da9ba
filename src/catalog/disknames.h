// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Catalog names as they are on disk. A path whose exact spelling is not there
// is looked for without regard to case, component by component, in its
// directories' listings. Listings are kept between loads, keyed by the
// directory's identity and times under the same racy rule as the catalog
// files; within one load no directory is listed twice, and a directory looked
// at once is answered from that look for the rest of the load.
#include "catalog/fsclock.h"
#include "storage/fileops.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace catalog {

// What the file system says about a file; equal keys mean the same contents,
// as long as the times were older than the racy window when it was read.
struct FileKey {
    quint64 device = 0, inode = 0;
    qint64 size = -1, mtime = 0, ctime = 0;
    bool operator==(const FileKey&) const = default;
};

inline FileKey keyof(const platform::FileInfo& info) {
    return {info.device, info.inode, info.size, info.mtimens, info.ctimens};
}

// Whether both times were older than `window` before `reached`, a time
// (nanoseconds since the epoch) that the file system's clock had surely
// reached when the file was asked about: a change within one timestamp tick
// keeps every field.
inline bool aged(const FileKey& k, qint64 reached, qint64 window) {
    if (reached < std::numeric_limits<qint64>::min() + window) return false; // nothing known
    return k.mtime < reached - window && k.ctime < reached - window;
}

struct StringHash {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

class DiskNames {
  public:
    // A new load, begun at steady moment `begin`: kept listings are trusted
    // only if their directory had aged by `window`, by the clock of its file
    // system (learnt into `clocks`), when it was listed and has not changed
    // since.
    void beginload(FileSystemClocks& clocks, qint64 begin, qint64 window);
    // Forgets what this load did not look at, and the load's memo.
    void endload();
    // A file whose composed path is not there, as found on disk (with what
    // the file system says about it, when it was asked); null: missing.
    // `listed` receives the key of the file's directory when the answer came
    // from an aged listing of it as composed: the answer stands while the
    // directory keeps that key.
    QString resolvedfile(const QString& path, std::optional<platform::FileInfo>& info,
                         std::optional<FileKey>& listed);
    // Whether a listing of `dir` kept from an earlier load still answers for
    // the directory that `info` describes. Asks nothing; safe on several
    // threads while no load runs on this object's thread.
    bool keeps(const QString& dir, const platform::FileInfo& info) const;
    // What was asked of directory `dir` (a disk path ending in a separator)
    // on another thread in this load: what the file system says about it and,
    // when it was listed, its entries. Asked of no one again in this load.
    void know(const QString& dir, const platform::FileInfo& info,
              std::optional<std::vector<platform::DirEntry>> entries);
    // Whether this load already knows that the directory of `path` is not
    // there: asked of what it found or listed, never of the disk.
    bool inmissingdir(const QString& path);
    // Trusts no kept listing: the next load lists every directory again.
    void invalidate();
    qsizetype memory() const;

    int listings = 0;       // directories listed by this load
    int listingsreused = 0; // listings this load took from an earlier one

  private:
    struct Listing {
        FileKey key;
        bool kept = false;
        bool ok = false; // the directory could be listed in load `seen`
        QSet<QString> names;
        QHash<QString, QString> twins; // case-folded name -> first such name in plain order
        quint64 seen = 0;
    };
    Listing* listing(const QString& dir);
    Listing* listedthisload(const QString& dir);
    static QString lookup(const Listing& l, const QString& dir, const QString& name,
                          bool asdir = false);
    QString resolveddir(const QString& dir);

    std::unordered_map<QString, std::unique_ptr<Listing>, StringHash> m_listings;
    quint64 m_load = 0;
    FileSystemClocks* m_clocks = nullptr;
    qint64 m_begin = 0, m_window = 0;
    QHash<QString, QString> m_dirs; // directory as composed -> as found on disk, null: missing
    QHash<QString, platform::FileInfo> m_dirinfo;
    QHash<QString, std::vector<platform::DirEntry>> m_entries; // listed aside, not yet taken
};

} // namespace catalog
