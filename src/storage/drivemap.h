// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Catalog paths made on Windows that name a drive (Z:\buh\) or a network
// share (\\server\docs\buh\), and the directories they lead to here.
//
// A mounted share is found by itself: a CIFS (or SMB3) mount in
// /proc/self/mountinfo (//server/share on its mount point), or a GVFS mount
// under $XDG_RUNTIME_DIR/gvfs/ (a directory named
// smb-share:server=host,share=docs). Nothing is guessed beyond these: a path
// never leads to a server that no mount or mapping names, so a load never
// waits on the network for one.
// Drive letters, and shares mounted some other way, come from the mapping
// file $XDG_CONFIG_HOME/foldarium/drives.ini (~/.config/foldarium/ by
// default), UTF-8 text:
//
//   [Drives]
//   Z=/mnt/office
//   Y=\\server\docs
//   [Shares]
//   \\server\docs=/mnt/docs
//   \\server\scans\2024=~/scans
//
// A drive may lead to a share, which is then looked up in turn. Drive
// letters, servers, shares and the directories after them are matched
// without regard to case; the longest share path that fits wins, and the
// mapping file comes before what was found by itself. A path that nothing
// maps is left as it is, so it is a missing directory as before.
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

// A field of /proc/self/mountinfo as it stands: a blank, tab, newline or
// backslash in it is written there as \ooo.
QByteArray mountinfofield(const QByteArray& field);

// Where Windows roots lead, built from the sources' texts (tests need no mounts).
class DriveMap {
  public:
    // The mapping file's lines "Z=/dir" in [Drives] and "\\server\share[\dir]=/dir"
    // in [Shares]; a leading "~/" in a directory is `home`. Lines that are
    // none of these (comments with ';' or '#', relative directories) are skipped.
    void addmappingfile(const QByteArray& text, const QString& home);
    // The CIFS and SMB3 mounts of a /proc/self/mountinfo text.
    void addmountinfo(const QByteArray& text);
    // The GVFS SMB mounts among the names listed in `gvfsdir`.
    void addgvfs(const QString& gvfsdir, const QStringList& names);

    // For a path with '/' separators: its drive ("Z:") or share
    // ("\\server\share"), as a message shows it; empty for any other path.
    static QString windowsroot(const QString& path);
    // The path with its drive or share replaced by the directory it leads
    // to; nothing when it names none or nothing here maps it.
    std::optional<QString> resolve(const QString& path) const;
    // The share a path leads to that resolve() found no directory for, as
    // "//server/share/rest": the path itself, or a drive's share; nothing
    // for a drive that leads nowhere.
    std::optional<QString> unmappedshare(const QString& path) const;

    bool empty() const { return m_drives.isEmpty() && m_shares.empty(); }

    // Whether the absolute `path` lies on a file server's mount of the
    // mountinfo text (FUSE: sshfs, smbnetfs, GVFS; CIFS, NFS, 9P, Ceph), where
    // every question waits on the network. A local mount inside one is not.
    bool onfileserver(const QString& path) const;

  private:
    struct Share {
        QString path; // "server/share[/dir]", as written
        QString dir;  // where it leads, without a final '/'
        int rank;     // 0 the mapping file, 1 a mount
    };
    void addshare(QString unc, QString dir, int rank);
    std::optional<QString> resolveshare(const QString& rest) const; // after the leading "//"

    struct Mount {
        QString point; // without a final '/'; empty for the root
        bool server;
    };
    QHash<QChar, QString> m_drives; // lower-case letter -> directory or "//server/share..."
    // The file servers' mount points and the mounts inside them, the longest first.
    std::vector<Mount> m_servermounts;
    std::vector<Share> m_shares; // the mapping file first, longest paths first
};

// The mapping file's path for the environment now.
QString drivemapfile();

// Rereads the mapping file, mountinfo and the GVFS directory when one of them
// changed since the last look (a stat of the file and of the directory, one
// read of mountinfo), and puts the new mapping in use; true when it changed.
// Called once at each catalog load, never per file; the first use of the
// mapping looks by itself.
bool refreshdrivemap();

// Whether the absolute `path` lies on a file server's mount (see
// DriveMap::onfileserver), by the mounts of the last refreshdrivemap().
bool onfileservermount(const QString& path);

// Replaces the drive or share at the start of `path` ('/' separators) by the
// directory it leads to; a share (or a drive's share) that nothing here maps
// becomes the built-in client's smb://server/share/... (see smbclient.h)
// while that client is there. Leaves any other path, or an unmapped one, as
// it is and notes its root for takeunmappedroots(). Safe on any thread.
void mapwindowsroot(QString& path);

// The drives and shares that paths named with nothing to map them since the
// last call, each given once in the process's life.
QStringList takeunmappedroots();

} // namespace platform
