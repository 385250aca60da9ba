// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the catalog still holds what a window showed, asked under the
// operation's locks before its first step (see operations.h).
#include "operations/operations.h"
#include "storage/fileops.h"

#include <QString>
#include <optional>

namespace operations {

// A document as the catalog holds it now.
struct DocumentNow {
    bool described = false;                 // its section is there with the description shown
    std::optional<platform::FileInfo> file; // what its name is on disk, when anything
    // As the window showed it: described, and its file a regular file.
    bool asshown() const { return described && file && file->isregular; }
};

// Reads the document's section (the description as the tree shows it: "-?-"
// for a section without one) and stats its file. A DOC.INI that is there but
// cannot be read throws "Unable to write to" it, as the write would.
DocumentNow documentnow(const DocumentRef& doc, const QString& description);

// Whether a document stands as a load may show it when its file is missing:
// its section there with the description shown, and nothing of its name on
// disk. A command on a document whose file was already missing when its window
// opened fails as the command fails, as nothing was changed meanwhile.
bool filestillmissing(const DocumentRef& doc, const QString& description);

// Whether the folder `section` of `cabinetdir` has its section in FOLDER.INI
// (read as documentnow reads DOC.INI), and also its directory.
bool foldersectionisthere(const QString& cabinetdir, const QString& section);
bool folderisthere(const QString& cabinetdir, const QString& section);

// Whether the disk path names the very file or directory `was` described
// (the same device and inode), as an undo asks before it puts back an entry
// naming it.
bool stillat(const QString& diskpath, const platform::FileInfo& was);

// The `changed` refusals.
Outcome documentchangedrefusal(const QString& description);
Outcome folderchangedrefusal();

} // namespace operations
