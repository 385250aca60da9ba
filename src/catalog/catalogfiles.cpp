// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalogfiles.h"

#include "catalog/catalogfile.h"
#include "catalog/catalogpaths.h"
#include "catalog/disknames.h"
#include "catalog/fsclock.h"
#include "platform/parallel.h"
#include "storage/drivemap.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/smbclient.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace catalog {

namespace {

constexpr qint64 defaultracywindow = 2'000'000'000; // 2 s
qint64 racywindow = defaultracywindow;

// How long one load may spend asking again for files that a listing shows but
// that would not open: on a share, files the user may not read would
// otherwise cost a pause each.
constexpr qint64 retakebudget = 500'000'000; // 0.5 s

// The files of one kind, and the steady moment before the first was asked about.
struct Group {
    std::vector<Job> jobs;
    qint64 begin = 0;
};

// Where a catalog file joins the tree: its entry, and the job that looked at
// it (-1: an earlier place in this load did, or nothing had to).
struct Ref {
    FileEntry* entry;
    int job;
};

std::exception_ptr failure(const Group& g, const Ref& ref) {
    return ref.job >= 0 ? g.jobs[size_t(ref.job)].error : nullptr;
}

} // namespace

struct CatalogFiles::Impl {
    // ---- between loads ----
    std::unordered_map<QString, std::unique_ptr<FileEntry>, StringHash> files;
    DiskNames names;
    FileSystemClocks clocks;
    quint64 generation = 0;
    QString programdir;
    quint64 programdirnumber = 1; // changes with programdir

    // ---- the last load ----
    Counts counts;
    qint64 retaken = 0; // nanoseconds spent asking again
    Group bookcase, folderinis, docinis;
    FileEntry* book = nullptr;
    std::vector<Ref> cabinets; // one for each bookcase item
    std::vector<Ref> folders;  // one for each folder item of each cabinet, in order

    QString todisk(const QString& catalogpath) const {
        return platform::diskpathasspelled(catalogpath, programdir);
    }

    // Marks `e` looked at by this load; whether it had not been yet.
    bool look(FileEntry& e) const { return std::exchange(e.seen, generation) != generation; }

    // The entry of the catalog file whose key (see mapkeyof) is `mapkey`;
    // `fresh` tells whether this load had not looked at it yet.
    FileEntry& entry(const QString& mapkey, bool& fresh) {
        auto it = files.find(mapkey);
        if (it == files.end()) it = files.emplace(mapkey, std::make_unique<FileEntry>()).first;
        fresh = look(*it->second);
        return *it->second;
    }

    static QString& mapkeyof(QString& key, Kind kind, QStringView path, QStringView name = {}) {
        key.truncate(0);
        key.reserve(1 + path.size() + name.size());
        return key.append(QChar(u'0' + int(kind))).append(path).append(name);
    }

    // Hands what the job asked of its file's directory to the names on disk.
    void tell(Job& j) {
        if (!j.dirinfo) return;
        names.know(directoryof(j.disk), *j.dirinfo, std::exchange(j.direntries, std::nullopt));
        j.dirinfo.reset();
    }

    // The rest of a job, on the load's thread: a path that was not there as composed.
    void settle(Job& j) {
        if (j.done) return;
        j.done = true;
        if (j.found || j.error) return;
        try {
            FileEntry& e = *j.entry;
            std::optional<platform::FileInfo> info;
            std::optional<FileKey> listed;
            tell(j); // the first of a group, examined alone
            const QString found = names.resolvedfile(j.disk, info, listed);
            // Missing, or not to be opened: nothing to read.
            const bool readnow =
                found == j.disk ? retakewithin(j) : !found.isNull() && take(j, found, info);
            if (!readnow) {
                forget(e);
                if (found.isNull()) e.listed = listed;
            } else {
                e.listed = listed;
            }
        } catch (...) {
            j.error = std::current_exception();
        }
    }

    bool retakewithin(Job& j) {
        if (retaken >= retakebudget) return false;
        const qint64 start = FileSystemClocks::steadynow();
        const bool got = retake(j);
        retaken += FileSystemClocks::steadynow() - start;
        return got;
    }

    // Adds the job for a catalog file unless this load has it already. The
    // first job of a group runs at once when nothing is known of its file,
    // so that what it finds missing spares the others their questions
    // (thousands of folders of one cabinet without directories); a file
    // found before waits for the pool like the rest.
    template <class CatalogPath>
    Ref want(Group& g, Kind kind, FileEntry& e, bool fresh, CatalogPath catalogpath,
             const QString& cabinetdir, bool& first) {
        if (!fresh) return {&e, -1};
        if (e.composedin != programdirnumber) {
            e.composed = todisk(catalogpath());
            e.composedin = programdirnumber;
            e.listed.reset();
        }
        if (names.inmissingdir(e.composed)) {
            forget(e);
            return {&e, -1};
        }
        Job& j = g.jobs.emplace_back();
        j.entry = &e;
        j.kind = kind;
        j.disk = e.composed;
        j.cabinetdir = cabinetdir;
        if (std::exchange(first, false) && !e.kept && !e.listed) {
            examine(j, names);
            settle(j); // counted by run()
        }
        return {&e, int(g.jobs.size() - 1)};
    }

    Ref want(Group& g, Kind kind, const QString& mapkey, const QString& cabinetdir, bool& first) {
        bool fresh = false;
        FileEntry& e = entry(mapkey, fresh);
        return want(
            g, kind, e, fresh, [&] { return mapkey.mid(1); }, cabinetdir, first);
    }

    void begin(Group& g) {
        g.jobs.clear();
        g.begin = FileSystemClocks::steadynow();
    }

    // Whether a file of the group lies on a file server.
    static bool onfileserver(const Group& g) {
        platform::FileOps& fs = platform::fileops();
        return std::any_of(g.jobs.begin(), g.jobs.end(),
                           [&](const Job& j) { return !j.done && fs.onfileserver(j.disk); });
    }

    void run(Group& g) {
        const int count = int(g.jobs.size());
        if (platform::fileops().concurrent() && onfileserver(g)) {
            // Each question waits on the network: as many in flight as the
            // server answers together, whatever the processors, one file a
            // request; the decoding then on the processors.
            for (Job& j : g.jobs)
                j.decodelater = true;
            platform::parallelrequests(count, 1, [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    if (!g.jobs[size_t(i)].done) examine(g.jobs[size_t(i)], names);
            });
            platform::parallelfor(count, 8, [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    decode(g.jobs[size_t(i)]);
            });
        } else if (platform::fileops().concurrent()) {
            platform::parallelfor(count, 8, [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    if (!g.jobs[size_t(i)].done) examine(g.jobs[size_t(i)], names);
            });
        } else {
            for (Job& j : g.jobs)
                if (!j.done) examine(j, names);
        }
        // Every directory asked about aside is known before the first look
        // for another spelling, which may want it.
        for (Job& j : g.jobs)
            tell(j);
        for (Job& j : g.jobs) {
            settle(j);
            counts.filesread += j.read;
            counts.filesreused += j.reused;
        }
        observe(g);
    }

    // What the group's answers tell of their file systems' clocks.
    void observe(const Group& g) {
        const qint64 after = FileSystemClocks::steadynow();
        for (const Job& j : g.jobs)
            if (j.info) clocks.observe(j.info->device, j.info->ctimens, after);
    }

    // Which of the files read may answer a later load: those whose times had
    // aged when they were asked about. Judged once the whole load has been
    // seen, as a later answer bounds the clock at an earlier moment too.
    void judge(const Group& g) {
        for (const Job& j : g.jobs)
            if (j.keepable)
                j.entry->kept =
                    aged(j.entry->key, clocks.reached(j.info->device, g.begin), racywindow);
    }

    void look(const QString& dir, CatalogOrder& order) {
        ++generation;
        if (dir != programdir) {
            programdir = dir;
            ++programdirnumber;
        }
        // Where drives and shares lead is looked at once a load.
        if (platform::refreshdrivemap()) ++programdirnumber;
        names.beginload(clocks, FileSystemClocks::steadynow(), racywindow);
        counts = {};
        retaken = 0;
        order.clear();
        for (Group* g : {&bookcase, &folderinis, &docinis})
            g->jobs.clear();
        book = nullptr;
        cabinets.clear();
        folders.clear();
        if (lookbookcase(dir, order)) {
            lookfolderinis(order);
            lookdocinis(order); // the DOC.INI of the cabinets before a failure come first
        }
        for (const Group* g : {&bookcase, &folderinis, &docinis})
            judge(*g);
        if (order.failure) return;
        // What this load did not look at is not in the catalog any more.
        std::erase_if(files, [&](const auto& f) { return f.second->seen != generation; });
        names.endload();
    }

    bool lookbookcase(const QString& dir, CatalogOrder& order) {
        begin(bookcase);
        QString key;
        bool first = true;
        const Ref book = want(bookcase, Kind::Bookcase,
                              mapkeyof(key, Kind::Bookcase, bookcasepath(dir)), {}, first);
        run(bookcase);
        if ((order.failure = failure(bookcase, book))) return false;
        this->book = book.entry;
        order.bookcase = &book.entry->piece;
        return true;
    }

    void lookfolderinis(CatalogOrder& order) {
        begin(folderinis);
        const Piece& book = *order.bookcase;
        cabinets.reserve(book.items.size());
        QString key, cabinetdir;
        bool first = true;
        for (const Item& cabinet : book.items) {
            cabinetdir = QStringView(book.names).mid(cabinet.name, cabinet.namelength).toString();
            mapkeyof(key, Kind::Folders, folderinipath(cabinetdir));
            cabinets.push_back(want(folderinis, Kind::Folders, key, cabinetdir, first));
        }
        run(folderinis);
        order.cabinets.reserve(cabinets.size());
        for (const Ref& cabinet : cabinets) {
            if ((order.failure = failure(folderinis, cabinet))) {
                order.cabinets.push_back({nullptr, 0}); // the load ends after its node
                break;
            }
            Piece& piece = cabinet.entry->piece;
            order.cabinets.push_back({&piece, int(piece.items.size())});
        }
    }

    void lookdocinis(CatalogOrder& order) {
        begin(docinis);
        QString key;
        for (size_t c = 0; c < order.cabinets.size() && order.cabinets[c].folders; ++c) {
            FileEntry& folderini = *cabinets[c].entry;
            const Piece& piece = folderini.piece;
            const bool known = folderini.docs.size() == piece.items.size();
            if (!known) folderini.docs.clear();
            bool first = true;
            for (size_t f = 0; f < piece.items.size(); ++f) {
                const Item& folder = piece.items[f];
                // The folder directory, then DOC.INI, as docinipath() composes it.
                const QStringView folderdir =
                    QStringView(piece.names).mid(folder.name, folder.namelength);
                const auto catalogpath = [&] { return folderdir.toString() + file::documents; };
                FileEntry* e;
                bool fresh = false;
                if (known) {
                    e = folderini.docs[f];
                    fresh = look(*e);
                } else {
                    e = &entry(mapkeyof(key, Kind::Documents, folderdir, file::documents), fresh);
                    folderini.docs.push_back(e);
                }
                folders.push_back(
                    want(docinis, Kind::Documents, *e, fresh, catalogpath, {}, first));
            }
        }
        run(docinis);
        order.documents.reserve(folders.size());
        size_t next = 0;
        for (size_t c = 0; c < order.cabinets.size() && order.cabinets[c].folders; ++c) {
            CatalogOrder::Cabinet& cabinet = order.cabinets[c];
            for (int f = 0; f < cabinet.foldercount; ++f) {
                const Ref& docs = folders[next++];
                if (auto e = failure(docinis, docs)) {
                    // Before any later failure in tree order: the load ends here.
                    order.documents.push_back(nullptr);
                    cabinet.foldercount = f + 1;
                    order.cabinets.resize(c + 1);
                    order.failure = e;
                    return;
                }
                order.documents.push_back(&docs.entry->piece);
            }
        }
    }

    QStringList filesystemdirs() const {
        QStringList dirs;
        std::vector<quint64> devices; // a catalog lies on few
        const auto add = [&](const FileEntry* e) {
            if (!e || e->disk.isEmpty() ||
                std::find(devices.begin(), devices.end(), e->key.device) != devices.end())
                return;
            devices.push_back(e->key.device);
            dirs << directoryof(e->disk);
        };
        add(book);
        for (const Ref& r : cabinets)
            add(r.entry);
        for (const Ref& r : folders)
            add(r.entry);
        return dirs;
    }

    qsizetype memory() const {
        qsizetype bytes = 0;
        for (const auto& [key, e] : files) {
            bytes += sizeof(FileEntry) + 32 + key.capacity() * 2 + e->disk.capacity() * 2 +
                     e->composed.capacity() * 2;
            bytes += e->piece.lines.capacity() +
                     qsizetype(e->piece.items.capacity() * sizeof(Item)) +
                     qsizetype(e->docs.capacity() * sizeof(FileEntry*));
        }
        // The last load's plan, kept for the next one's storage.
        bytes += qsizetype(
            (bookcase.jobs.capacity() + folderinis.jobs.capacity() + docinis.jobs.capacity()) *
            sizeof(Job));
        bytes += qsizetype((cabinets.capacity() + folders.capacity()) * sizeof(Ref));
        return bytes + names.memory();
    }
};

CatalogFiles::CatalogFiles() : d(std::make_unique<Impl>()) {}
CatalogFiles::~CatalogFiles() = default;

void CatalogFiles::look(const QString& programdir, CatalogOrder& order) {
    d->look(programdir, order);
}

void CatalogFiles::invalidate() {
    for (auto& [key, e] : d->files) {
        e->kept = false;
        e->listed.reset();
    }
    d->names.invalidate();
}

CatalogFiles::Counts CatalogFiles::counts() const {
    Counts c = d->counts;
    c.listings = d->names.listings;
    c.listingsreused = d->names.listingsreused;
    return c;
}

QStringList CatalogFiles::filesystemdirs() const {
    return d->filesystemdirs();
}

qsizetype CatalogFiles::memory() const {
    return d->memory();
}

void CatalogFiles::setracywindow(qint64 nanoseconds) {
    racywindow = nanoseconds > 0 ? nanoseconds : defaultracywindow;
}

} // namespace catalog
