// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/disknames.h"

#include "platform/errors.h"
#include "storage/paths.h"

#include <algorithm>

namespace catalog {

void DiskNames::beginload(FileSystemClocks& clocks, qint64 begin, qint64 window) {
    ++m_load;
    m_clocks = &clocks;
    m_begin = begin;
    m_window = window;
    m_dirs.clear();
    m_dirinfo.clear();
    m_entries.clear();
    listings = listingsreused = 0;
}

void DiskNames::endload() {
    std::erase_if(m_listings, [&](const auto& l) { return l.second->seen != m_load; });
    m_dirs.clear();
    m_dirinfo.clear();
    m_entries.clear();
}

bool DiskNames::keeps(const QString& dir, const platform::FileInfo& info) const {
    const auto it = m_listings.find(dir);
    if (it == m_listings.end()) return false;
    const Listing& l = *it->second;
    return info.isdir && l.ok && l.kept && l.key == keyof(info);
}

void DiskNames::know(const QString& dir, const platform::FileInfo& info,
                     std::optional<std::vector<platform::DirEntry>> entries) {
    m_dirinfo.insert(dir, info);
    if (entries) m_entries.insert(dir, std::move(*entries));
}

void DiskNames::invalidate() {
    for (auto& [key, l] : m_listings)
        l->kept = false;
}

qsizetype DiskNames::memory() const {
    qsizetype bytes = 0;
    for (const auto& [key, l] : m_listings) {
        bytes += sizeof(Listing) + 32 + key.capacity() * 2;
        for (const QString& n : l->names)
            bytes += 3 * (n.capacity() * 2 + 32); // the name, its folded form, the twin
    }
    return bytes;
}

DiskNames::Listing* DiskNames::listing(const QString& dir) {
    std::unique_ptr<Listing>& slot = m_listings[dir];
    if (!slot) slot = std::make_unique<Listing>();
    Listing& l = *slot;
    if (l.seen == m_load) return l.ok ? &l : nullptr;
    l.seen = m_load;
    std::optional<platform::FileInfo> info;
    if (auto it = m_dirinfo.constFind(dir); it != m_dirinfo.constEnd())
        info = *it;
    else
        info = platform::fileops().stat(dir);
    if (info) m_clocks->observe(info->device, info->ctimens, FileSystemClocks::steadynow());
    if (info && info->isdir && l.ok && l.kept && l.key == keyof(*info)) {
        ++listingsreused;
        return &l;
    }
    l.ok = false;
    l.names.clear();
    l.twins.clear();
    if (!info || !info->isdir) return nullptr;
    std::vector<platform::DirEntry> entries;
    ++listings;
    if (auto it = m_entries.find(dir); it != m_entries.end()) {
        entries = std::move(*it);
        m_entries.erase(it);
    } else {
        try {
            entries = platform::fileops().listdir(dir);
        } catch (const platform::Error&) {
            return nullptr;
        }
    }
    l.names.reserve(qsizetype(entries.size()));
    for (platform::DirEntry& e : entries) {
        const QString folded = e.name.toCaseFolded();
        auto twin = l.twins.find(folded);
        if (twin == l.twins.end())
            l.twins.insert(folded, e.name);
        else if (e.name < *twin)
            *twin = e.name;
        l.names.insert(std::move(e.name));
    }
    l.key = keyof(*info);
    l.kept = aged(l.key, m_clocks->reached(info->device, m_begin), m_window);
    l.ok = true;
    return &l;
}

// `dir` + the entry spelled `name`, or its twin; null when neither exists.
QString DiskNames::lookup(const Listing& l, const QString& dir, const QString& name, bool asdir) {
    const QString* found = &name;
    if (!l.names.contains(name)) {
        const auto twin = l.twins.constFind(name.toCaseFolded());
        if (twin == l.twins.constEnd()) return {};
        found = &*twin;
    }
    QString path = dir + *found;
    if (asdir) path += platform::separator;
    return path;
}

// A directory (absolute, ending in '/') as found on disk: each missing
// component replaced by its case-insensitive twin; null when one has none.
QString DiskNames::resolveddir(const QString& dir) {
    if (auto it = m_dirs.constFind(dir); it != m_dirs.constEnd()) return *it;
    qsizetype end = dir.size() - 1; // the trailing separator
    while (end > 0 && dir[end - 1] == platform::separator)
        --end; // "a//" reads as "a/"
    if (end <= 0) return QStringLiteral("/");
    const qsizetype cut = dir.lastIndexOf(platform::separator, end - 1);
    const QString parent = dir.left(cut + 1);
    const QString part = dir.mid(cut + 1, end - cut - 1);
    const QString found = resolveddir(parent);
    QString result;
    if (!found.isNull()) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            result = found + part + platform::separator;
        } else if (Listing* l = listedthisload(found)) {
            result = lookup(*l, found, part, true);
        } else {
            const QString exact = found + part + platform::separator;
            if (m_dirinfo.contains(exact)) {
                result = exact;
            } else if (auto info = platform::fileops().stat(exact)) {
                result = exact;
                m_dirinfo.insert(exact, *info);
            } else if (Listing* l2 = listing(found)) {
                result = lookup(*l2, found, part, true);
            }
        }
    }
    m_dirs.insert(dir, result);
    return result;
}

DiskNames::Listing* DiskNames::listedthisload(const QString& dir) {
    const auto it = m_listings.find(dir);
    if (it == m_listings.end() || it->second->seen != m_load || !it->second->ok) return nullptr;
    return it->second.get();
}

// A file whose exact path is not there, as found on disk (with what the
// file system says about it, when it was asked); null: missing.
QString DiskNames::resolvedfile(const QString& path, std::optional<platform::FileInfo>& info,
                                std::optional<FileKey>& listed) {
    listed.reset();
    if (!path.startsWith(platform::separator)) return {};
    const qsizetype cut = path.lastIndexOf(platform::separator);
    const QString name = path.mid(cut + 1);
    if (name.isEmpty()) return {};
    const QString composed = path.left(cut + 1);
    const QString dir = resolveddir(composed);
    if (dir.isNull()) return {};
    if (dir != composed && !listedthisload(dir)) {
        // The directory had another spelling: the name may be exact in it.
        const QString exact = dir + name;
        if ((info = platform::fileops().stat(exact))) return exact;
    }
    const Listing* l = listing(dir);
    if (!l) return {};
    if (dir == composed && l->kept) listed = l->key;
    return lookup(*l, dir, name);
}

// Whether this load already knows that the directory of `path` is not
// there: asked of what it found or listed, never of the disk, so a
// catalog of thousands of missing folders costs no question per folder
// once their cabinet directory has been listed.
bool DiskNames::inmissingdir(const QString& path) {
    if (m_dirs.isEmpty()) return false; // nothing resolved yet: the usual load
    const qsizetype cut = path.lastIndexOf(platform::separator);
    if (cut <= 0) return false;
    const QString dir = path.left(cut + 1);
    if (auto it = m_dirs.constFind(dir); it != m_dirs.constEnd()) return it->isNull();
    const qsizetype up = dir.lastIndexOf(platform::separator, cut - 1);
    if (up < 0) return false;
    const auto parent = m_dirs.constFind(dir.left(up + 1));
    if (parent == m_dirs.constEnd() || parent->isNull()) return false;
    if (!listedthisload(*parent)) return false;
    return resolveddir(dir).isNull(); // answered from that listing
}

} // namespace catalog
