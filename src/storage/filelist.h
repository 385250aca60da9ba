// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The directory listing: the ordinary, non-hidden files of one directory,
// sorted case-insensitively with the locale's collation, read afresh on every
// Update(). The directory is not held open afterwards.
#include <QString>
#include <QStringList>

namespace platform {

class TFileListBox {
  public:
    // Points the listing at a directory (a catalog path ending in a separator)
    // and reads it. A missing directory raises IOError (2 "File not found").
    void SetDirectory(const QString& dir);
    void Update();
    const QString& Directory() const { return m_dir; }
    const QStringList& Items() const { return m_items; }
    int Count() const { return int(m_items.size()); }

  private:
    QString m_dir;
    QStringList m_items;
};

// The same listing as a function.
QStringList listfiles(const QString& dir);

} // namespace platform
