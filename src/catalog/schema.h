// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog's files and keys, each spelled once: what other programs and
// earlier versions read and write, so none of it may change.
#include <QString>
#include <string_view>

namespace catalog {

namespace file {
inline const QString bookcase = QStringLiteral("bookcase.ini"); // beside the program
inline const QString snapshot = QStringLiteral("treelook.dat"); // beside the program
inline const QString folders = QStringLiteral("FOLDER.INI");    // in a cabinet directory
inline const QString documents = QStringLiteral("DOC.INI");     // in a folder directory
inline const QString example = QStringLiteral("EXAMPLE.INI");   // a cabinet's template texts
inline const QString templates = QStringLiteral("new");         // a cabinet's template directory
inline const QString music = QStringLiteral("midi");            // beside the program
} // namespace file

namespace key {
// Of a section of FOLDER.INI, DOC.INI and EXAMPLE.INI: the text the tree shows.
inline const QString description = QStringLiteral("Description");
inline constexpr std::string_view descriptionbytes = "Description";
// Of a cabinet's section of bookcase.ini: its directory.
inline constexpr std::string_view pathbytes = "Path";
} // namespace key

// A file name that an INI section can hold and give back unchanged: cp1251,
// one line, no ']' and no blanks at its ends (the reader trims them).
bool fitsinsection(const QString& name);

} // namespace catalog
