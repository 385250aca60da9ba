// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree snapshot text: one line per node in pre-order, level x TAB, the
// text, CR LF; cp1251. Every text written reads back at its own level: one
// that starts with a blank or TAB starts with a no-break space instead.
#include "platform/treedata.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

QByteArray snapshottext(const TreeData& tree);
// One node's line of that text, written at `out`, which has room for
// snapshotlinemax() bytes; returns the end. snapshottext() is these lines in
// pre-order, so a text put together from them is the same bytes.
inline qsizetype snapshotlinemax(int level, QStringView text) {
    return level + text.size() + 2;
}
char* putsnapshotline(char* out, int level, QStringView text);
// The bytes a node text takes in its line, after the level's TABs, as
// snapshottext() writes them: cp1251, with '?' for a character the code page
// lacks and for CR, LF and the zero byte, and a no-break space (0xA0) for a
// blank or TAB the text starts with, so the line reads back at its level.
QByteArray snapshotform(QStringView text);

// How `text`, read as a snapshot, compares with `tree` node for node (count,
// levels, and each text as snapshotform() gives it). Builds no tree and raises
// nothing; a text the reader would refuse is Different.
enum class SnapshotMatch {
    Different,
    Same,       // every text reads back as the tree holds it
    SameAsRead, // the same nodes, but some texts read back only in their form
};
SnapshotMatch comparesnapshot(const QByteArray& text, const TreeData& tree);

// Reads a snapshot text into `tree` (emptied first). Levels count leading TABs
// and blanks; CR LF, CR and LF end lines; a zero byte ends the text; the first
// line is always a root. A line two or more levels deeper than the one before
// raises "Invalid level (%d) for item "%s"" and leaves the nodes read so far.
void readsnapshottext(const QByteArray& text, TreeData& tree);

// The file adapters. Writing raises "Cannot create file %s" (nothing written);
// reading raises "Cannot open file %s" (tree left as it was).
void writesnapshot(const TreeData& tree, const QString& path);
// The same for a text made beforehand.
void writesnapshottext(const QByteArray& text, const QString& path);
void readsnapshot(const QString& path, TreeData& tree);
// The file's bytes, as readsnapshot() reads them; raises "Cannot open file %s".
QByteArray readsnapshotbytes(const QString& path);
// Whether the file holds exactly `text`; false also when it cannot be read.
bool snapshotholds(const QString& path, const QByteArray& text);

} // namespace platform
