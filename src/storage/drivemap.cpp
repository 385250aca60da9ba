// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/drivemap.h"

#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/fileops_posix.h"
#include "storage/smbclient.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// "/" and "//" both become an empty string, so that joining a rest such as "/a" gives "/a" and not
// "//a". Callers that hand a bare directory out turn the empty string back into "/".
QString withoutfinalslash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir == QLatin1String("/") ? QString() : dir;
}

bool isasciiletter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// "c:" and "c:/x" count, "c:x" does not. The separator has to be a forward slash already: "c:\x"
// is not taken for a drive.
bool isdrive(const QString& path) {
    return path.size() >= 2 && path[1] == QLatin1Char(':') && isasciiletter(path[0]) &&
           (path.size() == 2 || path[2] == QLatin1Char('/'));
}

// Two slashes and then something else: "//nas" passes here even without a share name, which
// windowsroot() asks for later; "///x" stays an ordinary path.
bool isshare(const QString& path) {
    return path.size() > 2 && path[0] == QLatin1Char('/') && path[1] == QLatin1Char('/') &&
           path[2] != QLatin1Char('/');
}

bool isunc(const QString& text) {
    return text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//"));
}

} // namespace

// mountinfo writes a blank, tab, newline and backslash in a field as \ooo.
QByteArray mountinfofield(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The backslash needs three characters after it: in "a\040" the one at index 1 passes, as
        // 1 + 3 < 5, and the result is "a" and a blank. What does not read as octal is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Brings every spelling to "server/share[/dir]" with no outer slashes, so "\\nas\music\" is kept
// as "nas/music". `rank` orders the sources: entries of the mapping file come in with 0, mounts
// found on the system with 1.
void DriveMap::addshare(QString unc, QString dir, int rank) {
    unc.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (unc.startsWith(QLatin1Char('/')))
        unc.remove(0, 1);
    while (unc.endsWith(QLatin1Char('/')))
        unc.chop(1);
    const qsizetype slash = unc.indexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == unc.size() - 1) return; // a share needs a server and a name
    Share share{unc, withoutfinalslash(dir), rank};
    // The first for its path and rank stays; longer paths are tried first.
    auto before = [](const Share& a, const Share& b) {
        // Rank counts before length, so a short rank 0 entry is tried before a longer rank 1 entry
        // that would fit the path more closely.
        return a.rank != b.rank ? a.rank < b.rank : a.path.size() > b.path.size();
    };
    // upper_bound gives the place after all equals, so an entry with the same rank and length lies
    // before `at`, and the search for a duplicate can end there.
    auto at = std::upper_bound(m_shares.begin(), m_shares.end(), share, before);
    for (auto it = m_shares.begin(); it != at; ++it)
        if (it->rank == rank && it->path.compare(unc, Qt::CaseInsensitive) == 0) return;
    m_shares.insert(at, share);
}

// Reads INI text with the sections [drives] and [shares]. Lines that do not fit are passed over
// without an error, and the first usable line for a drive letter or share wins.
void DriveMap::addmappingfile(const QByteArray& text, const QString& home) {
    QString section;
    for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without "=", or with nothing before it, the line has no key; the key[0] further down
        // relies on the key not being empty.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // When `home` is not absolute the value keeps its "~/", and then fails the tests for a
        // leading slash below, so the line is dropped.
        if (value.startsWith(QLatin1String("~/")) && QDir::isAbsolutePath(home))
            value = withoutfinalslash(home) + value.mid(1);
        if (section == QLatin1String("drives")) {
            const bool letter =
                (key.size() == 1 || (key.size() == 2 && key[1] == QLatin1Char(':'))) &&
                isasciiletter(key[0]);
            // Only a usable value claims the letter: after a line with a relative path, a later
            // line for the same letter still counts.
            if (!letter || m_drives.contains(key[0].toLower())) continue;
            // Tested before the single slash, since "//nas/music" starts with one too. The stored
            // value keeps its two leading slashes, by which resolve() tells a share from a local
            // directory; a local "/" is stored as an empty string.
            if (isunc(value))
                m_drives.insert(
                    key[0].toLower(),
                    QLatin1String("//") +
                        withoutfinalslash(value.replace(QLatin1Char('\\'), QLatin1Char('/')))
                            .mid(2));
            else if (value.startsWith(QLatin1Char('/')))
                m_drives.insert(key[0].toLower(), withoutfinalslash(value));
        } else if (section == QLatin1String("shares")) {
            if (isunc(key) && value.startsWith(QLatin1Char('/'))) addshare(key, value, 0);
        }
    }
}

namespace {

// The file systems whose every question goes to another machine, or to a
// FUSE daemon (which is mostly one in front of a network).
bool servertype(const QByteArray& type) {
    return type == "fuse" || type.startsWith("fuse.") || type == "cifs" || type == "smb3" ||
           type == "smbfs" || type == "nfs" || type == "nfs4" || type == "9p" || type == "ceph";
}

// `point` comes without a final slash, and the root as an empty string, which holds every path.
// The separator test keeps "/mnt/ab" from counting as inside "/mnt/a".
bool under(const QString& path, const QString& point) {
    return point.isEmpty() || (path.startsWith(point) && (path.size() == point.size() ||
                                                          path[point.size()] == QLatin1Char('/')));
}

} // namespace

// m_servermounts has the longest points first, so the first match is the innermost mount. With nfs
// on "/srv" and tmpfs on "/srv/tmp", "/srv/x" gives true and "/srv/tmp/x" false.
bool DriveMap::onfileserver(const QString& path) const {
    for (const Mount& m : m_servermounts)
        if (under(path, m.point)) return m.server;
    return false;
}

// Does two jobs in one pass: SMB mounts become shares for resolve(), and the mounts are gathered
// for onfileserver(). What is kept of the latter can only be decided once all lines are read, as a
// later line may hide an earlier one.
void DriveMap::addmountinfo(const QByteArray& text) {
    std::vector<Mount> all;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mountpoint options [optional...] - type source options
        const qsizetype dash = f.indexOf("-", 6);
        // The number of optional fields varies, so type and source are found from the dash; a line
        // without both is skipped.
        if (dash < 0 || dash + 2 >= f.size()) continue;
        const QByteArray& type = f[dash + 1];
        const QString root = QFile::decodeName(mountinfofield(f[3]));
        const QString mountpoint = QFile::decodeName(mountinfofield(f[4]));
        if (type == "cifs" || type == "smb3") {
            QString source = QFile::decodeName(mountinfofield(f[dash + 2]));
            source.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // With source "//nas/music" and root "/live", the mount point stands for
            // "//nas/music/live", and only paths below that directory resolve to it.
            if (!source.startsWith(QLatin1String("//"))) continue;
            // A mount of a directory inside the share has that directory as its root.
            if (root != QLatin1String("/")) source = withoutfinalslash(source) + root;
            addshare(source, mountpoint, 1);
        }
        all.push_back({withoutfinalslash(mountpoint), servertype(type)});
    }
    // A later mount on the same point hides the earlier one.
    std::stable_sort(all.begin(), all.end(), [](const Mount& a, const Mount& b) {
        // The stable sort keeps mounts of equal length in the order of the text. The loops below
        // need both: a mount that hides this one comes later among those of its length, and one
        // that contains it comes later still.
        return a.point.size() > b.point.size();
    });
    for (size_t i = 0; i < all.size(); ++i) {
        const Mount& m = all[i];
        bool hidden = false;
        for (size_t j = i + 1; j < all.size() && all[j].point.size() == m.point.size(); ++j)
            hidden = hidden || all[j].point == m.point;
        if (hidden) continue;
        // Only the servers and what is mounted inside one matter.
        bool inserver = m.server;
        for (size_t j = i + 1; j < all.size() && !inserver; ++j)
            inserver = all[j].server && under(m.point, all[j].point);
        // A local mount inside a server's is kept with server false, as it has to answer before
        // the mount around it does. Other local mounts can go: no match gives false as well.
        if (inserver) m_servermounts.push_back(m);
    }
}

// Each name is itself the description of a mount: "smb-share:server=nas,share=music" gives the
// share "nas/music" at that directory.
void DriveMap::addgvfs(const QString& gvfsdir, const QStringList& names) {
    const QLatin1String smb("smb-share:");
    for (const QString& name : names) {
        if (!name.startsWith(smb)) continue;
        QString server, share;
        // Split first and decoded after, so that an encoded comma or "=" inside a value does not
        // cut it. The directory below keeps the undecoded name, which is the one on disk.
        for (const QString& pair : name.mid(smb.size()).split(QLatin1Char(','))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString value =
                QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
            if (pair.left(eq) == QLatin1String("server")) server = value;
            if (pair.left(eq) == QLatin1String("share")) share = value;
        }
        if (!server.isEmpty() && !share.isEmpty())
            addshare(server + QLatin1Char('/') + share,
                     withoutfinalslash(gvfsdir) + QLatin1Char('/') + name, 1);
    }
}

// The part that a mapping would have to cover: "c:/x" gives "C:", and "//nas/music/a" gives
// "\\nas\music" (server from 2 to 5, share from 6 to 11). Empty when the path is neither, or when
// the server or share name is missing, as in "//nas" or "//nas//a".
QString DriveMap::windowsroot(const QString& path) {
    if (isdrive(path)) return path[0].toUpper() + QStringLiteral(":");
    if (!isshare(path)) return {};
    const qsizetype server = path.indexOf(QLatin1Char('/'), 2);
    if (server < 0 || server + 1 >= path.size() || path[server + 1] == QLatin1Char('/')) return {};
    qsizetype share = path.indexOf(QLatin1Char('/'), server + 1);
    if (share < 0) share = path.size();
    return QStringLiteral("\\\\") + path.mid(2, server - 2) + QLatin1Char('\\') +
           path.mid(server + 1, share - server - 1);
}

// `rest` is the path without its two slashes. For the entry "nas/music", "NAS/Music/a" matches and
// gives its directory plus "/a", in the caller's case; "nas/music2" fails the separator test at n.
std::optional<QString> DriveMap::resolveshare(const QString& rest) const {
    for (const Share& s : m_shares) {
        const qsizetype n = s.path.size();
        if (rest.size() >= n && (rest.size() == n || rest[n] == QLatin1Char('/')) &&
            QStringView(rest).left(n).compare(s.path, Qt::CaseInsensitive) == 0) {
            const QString path = s.dir + rest.mid(n);
            return path.isEmpty() ? QStringLiteral("/") : path;
        }
    }
    return std::nullopt;
}

// nullopt means that no mapping covers the path. Whether the result exists on disk is not looked
// at.
std::optional<QString> DriveMap::resolve(const QString& path) const {
    if (isdrive(path)) {
        const auto it = m_drives.constFind(path[0].toLower());
        if (it == m_drives.constEnd()) return std::nullopt;
        // A drive on a share takes two steps: with q: as "//nas/music", "q:/a" becomes
        // "nas/music/a", which must then match a share entry.
        if (it->startsWith(QLatin1String("//")))
            return resolveshare(it->mid(2) + path.mid(2)); // a drive that is a share
        const QString mapped = *it + path.mid(2);
        return mapped.isEmpty() ? QStringLiteral("/") : mapped;
    }
    if (windowsroot(path).isEmpty()) return std::nullopt;
    return resolveshare(path.mid(2));
}

// Gives the share's path with forward slashes and does not look whether a share entry covers it,
// so the caller tries resolve() first. A drive mapped to a local directory gives nothing.
std::optional<QString> DriveMap::unmappedshare(const QString& path) const {
    if (isdrive(path)) {
        const auto it = m_drives.constFind(path[0].toLower());
        if (it == m_drives.constEnd() || !it->startsWith(QLatin1String("//"))) return std::nullopt;
        return *it + path.mid(2);
    }
    if (windowsroot(path).isEmpty()) return std::nullopt;
    return path;
}

// ---- the mapping in use ----

namespace {

// What the file system says of a source; equal stamps: unchanged.
struct Stamp {
    // Part of the comparison, so a changed environment variable that points to another file counts
    // as a change. Missing sources keep the zeros and compare equal by path alone.
    QString path;
    bool exists = false;
    qint64 mtimens = 0, ctimens = 0, size = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};

// The real file system's answers, never a test's injected failures: the
// mapping is looked at once per load, beside the catalog's own files.
Stamp stampof(const QString& path) {
    Stamp s;
    s.path = path;
    if (path.isEmpty()) return s;
    const std::optional<FileInfo> info = posix::realfileops().stat(path);
    if (!info) return s;
    s.exists = true;
    s.mtimens = info->mtimens;
    s.ctimens = info->ctimens;
    s.size = info->size;
    s.inode = info->inode;
    return s;
}

// A directory that cannot be listed counts as empty, so the rest of the mapping is still made.
QStringList listnames(const QString& dir) {
    QStringList names;
    try {
        for (const DirEntry& e : posix::realfileops().listdir(dir))
            if (!e.name.startsWith(QLatin1Char('.'))) names << e.name;
    } catch (const Error&) {
    }
    return names;
}

QString gvfsdir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) ? runtime + QStringLiteral("/gvfs") : QString();
}

struct InUse {
    // Held for a whole refresh; guards `made`, the stamps and `mountinfo`. Readers take only the
    // atomic `current`, without waiting.
    std::mutex mutex;
    std::atomic<const DriveMap*> current{nullptr};
    // Every mapping made stays until the end: another thread may be using one.
    std::vector<std::unique_ptr<DriveMap>> made;
    Stamp file, gvfs;
    QByteArray mountinfo;

    // Guards the two below. `noted` is not emptied, so a root is reported once in a run; `pending`
    // holds those not yet collected.
    std::mutex notedmutex;
    QSet<QString> noted;
    QStringList pending;
};

InUse& inuse() {
    static InUse state;
    return state;
}

} // namespace

QString drivemapfile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home)) return {};
        config = withoutfinalslash(home) + QStringLiteral("/.config");
    }
    return withoutfinalslash(config) + QStringLiteral("/foldarium/drives.ini");
}

bool refreshdrivemap() {
    InUse& s = inuse();
    const std::lock_guard lock(s.mutex);
    // The stamps are taken before the contents are read: a change in between leaves an older
    // stamp, and the next refresh reads again.
    Stamp file = stampof(drivemapfile());
    Stamp gvfs = stampof(gvfsdir());
    QByteArray mountinfo = posix::readsmall(QStringLiteral("/proc/self/mountinfo"));
    if (s.current.load() && file == s.file && gvfs == s.gvfs && mountinfo == s.mountinfo)
        return false;
    auto map = std::make_unique<DriveMap>();
    if (file.exists) {
        QFile f(file.path);
        if (f.open(QIODevice::ReadOnly))
            map->addmappingfile(f.read(1 << 20), qEnvironmentVariable("HOME"));
    }
    // Added before gvfs, which has the same rank: when both offer the same share, the kernel's
    // mount stays.
    map->addmountinfo(mountinfo);
    if (gvfs.exists) map->addgvfs(gvfs.path, listnames(gvfs.path));
    s.file = std::move(file);
    s.gvfs = std::move(gvfs);
    s.mountinfo = std::move(mountinfo);
    // Published only when complete, since readers use it without the lock. Moving the pointer into
    // `made` leaves the map at its address.
    s.current.store(map.get());
    s.made.push_back(std::move(map));
    return true;
}

bool onfileservermount(const QString& path) {
    InUse& s = inuse();
    const DriveMap* map = s.current.load();
    if (!map) {
        refreshdrivemap();
        // Read again whatever refreshdrivemap() returned: false may mean that another thread has
        // made the mapping meanwhile.
        map = s.current.load();
    }
    return map->onfileserver(path);
}

// Rewrites `path` in place, by a mapping or else through the SMB client when that is enabled.
// Failing both, the path stays as it is and its root is noted for takeunmappedroots().
void mapwindowsroot(QString& path) {
    // Every other path passes with two character tests.
    if (path.size() < 2 || !(path[1] == QLatin1Char(':') ||
                             (path[0] == QLatin1Char('/') && path[1] == QLatin1Char('/'))))
        return;
    if (!isdrive(path) && !isshare(path)) return;
    InUse& s = inuse();
    const DriveMap* map = s.current.load();
    if (!map) {
        refreshdrivemap();
        map = s.current.load();
    }
    if (std::optional<QString> mapped = map->resolve(path)) {
        path = std::move(*mapped);
        return;
    }
    if (smbclientenabled())
        if (const std::optional<QString> unc = map->unmappedshare(path)) {
            path = smbpathofshare(*unc);
            return;
        }
    const QString root = DriveMap::windowsroot(path);
    if (root.isEmpty()) return;
    // Many paths share a root: a thread notes one only when it is not its last.
    thread_local QString lastnoted;
    // Exact spelling is enough here, as it only saves the lock; the lower-case key below makes
    // "\\NAS\m" and "\\nas\m" one root, reported as first met.
    if (root == lastnoted) return;
    lastnoted = root;
    const std::lock_guard lock(s.notedmutex);
    const QString key = root.toLower();
    if (s.noted.contains(key)) return;
    s.noted.insert(key);
    s.pending << root;
}

// Hands over what was noted since the last call and leaves the list empty.
QStringList takeunmappedroots() {
    InUse& s = inuse();
    const std::lock_guard lock(s.notedmutex);
    return std::exchange(s.pending, {});
}

} // namespace platform
