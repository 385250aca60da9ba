// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One catalog file as the loads of a run found it, and what one load asks the
// file system about it: the kept contents while the file is still the one
// they were read from (one question by name), else what one open of it gives.
#include "catalog/catalogpiece.h"
#include "catalog/disknames.h"

#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace catalog {

struct FileEntry {
    FileKey key;
    bool kept = false; // the contents may answer a later load
    QString disk;      // the path they were read from
    Piece piece;
    quint64 seen = 0; // the last load that looked at the file
    QString composed; // its catalog path made absolute, for program directory number `composedin`
    quint64 composedin = 0;
    // Of a FOLDER.INI: each folder's DOC.INI entry, once a load has looked
    // them up. They live as long as this piece is the one in use: a load that
    // keeps it has looked at all of them, and only what a load did not look
    // at is forgotten.
    std::vector<FileEntry*> docs;
    // When the composed path was not there, but the listing of its directory
    // (as composed, and aged) told what is: that directory's key. While the
    // directory keeps it, so does the answer: missing (no `disk`), or the twin
    // in another letter case at `disk`.
    std::optional<FileKey> listed;
};

// Nothing kept of the file; its composed path stays, as it depends on the
// catalog path alone, and so does what its directory's listing told.
void forget(FileEntry& e);

// What one load asks about a catalog file that it looks at for the first
// time. The composed path is asked about on several threads at once where the
// file layer allows it; what was not there is looked for without regard to
// case afterwards, on the load's thread, in catalog order.
struct Job {
    FileEntry* entry = nullptr;
    Kind kind = Kind::Bookcase;
    QString disk;       // the composed path
    QString cabinetdir; // the prefix of a FOLDER.INI's folder directories
    bool found = false; // there, as composed or as its directory's listing told
    bool done = false;  // nothing is left to look for
    bool read = false;
    bool reused = false;
    bool keepable = false; // read whole from a regular file: kept if it had aged
    // Bytes read are held in `held` for decode() rather than decoded at once:
    // a load through a file server reads on more threads than processors.
    bool decodelater = false;
    bool heldfromentry = false; // read from the entry's `disk`, else from `disk` above
    std::unique_ptr<QByteArray> held;
    // What the file system said, of the file or of its directory.
    std::optional<platform::FileInfo> info;
    // When the composed path was not there: its directory as asked on the
    // job's thread, so the look for another spelling has it at hand.
    std::optional<platform::FileInfo> dirinfo;
    std::optional<std::vector<platform::DirEntry>> direntries;
    std::exception_ptr error; // rethrown where the file joins the tree
};

// The part of a job that may run on another thread: touches nothing but the
// job and its entry. The directory of a file that is not there as composed
// is asked about (and listed) too, so the threads wait for those answers
// rather than the load's thread, one at a time; `names` tells which
// directories need no listing.
void examine(Job& j, const DiskNames& names) noexcept;
// Decodes what examine() held back (see Job::decodelater), on any thread:
// touches nothing but the job and its entry. Later reads of the job decode
// at once.
void decode(Job& j) noexcept;
// The kept contents when the file at `path` is still the one they were read
// from, else what reading it gives; false when it is not there. `info`: what
// is known of it already. A file too large to read throws platform::Error.
bool take(Job& j, const QString& path, std::optional<platform::FileInfo> info);
// Reads the file at the job's composed path, which a listing has just shown
// though it was not opened, where a file server may have refused it for a
// moment (open on another workstation); false elsewhere or when still refused.
bool retake(Job& j);
// The directory part of a composed path, ending in a separator.
QString directoryof(const QString& path);

} // namespace catalog
