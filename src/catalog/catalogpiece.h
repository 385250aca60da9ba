// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one catalog file gives the tree, decoded once and kept while the file
// does not change: its entries' path texts, descriptions and snapshot lines,
// each kind in one buffer that the tree and the path index share.
#include "storage/inifile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace catalog {

enum class Kind { Bookcase, Folders, Documents };

// One entry: a cabinet (bookcase.ini), a folder (FOLDER.INI) or a document
// (DOC.INI), as spans of its piece's buffers.
struct Item {
    int name, namelength, text, textlength; // in `names` and `texts`
    int lineend; // in `lines`; the line begins where the previous one ends
};

struct Piece {
    // A cabinet's Path value, a folder's directory (the cabinet directory,
    // the section and a separator) or a document's file name.
    QString names;
    QString texts;    // the descriptions, or the default text
    QByteArray lines; // the entries' snapshot lines, in the snapshot's bytes
    std::vector<Item> items;
    // No line holds '?' or a no-break space, the two characters that may
    // stand for others in the snapshot file.
    bool plain = true;
    // The buffers' numbers in the tree and path index made by number `sharedin`.
    quint64 sharedin = 0;
    int treechunk = 0, pathchunk = 0;

    int linebegin(size_t i) const { return i == 0 ? 0 : items[i - 1].lineend; }
};

// Decodes a catalog file of `kind` into `piece`, reusing its buffers once no
// tree holds them. Sections that are not plain names are left out of a
// FOLDER.INI or DOC.INI; a folder's directory begins with `cabinetdir`.
// Throws platform::Error for a file of more characters than an int counts.
void buildpiece(Piece& piece, Kind kind, const platform::IniText& ini, const QString& cabinetdir);

} // namespace catalog
