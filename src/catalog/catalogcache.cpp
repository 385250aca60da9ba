#include "catalog/catalogcache.h"

#include "catalog/catalogpaths.h"
#include "catalog/catalogpiece.h"
#include "catalog/disknames.h"
#include "catalog/loader.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/inifile.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "platform/snapshot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

namespace catalog {

namespace {

constexpr qint64 defaultracywindow = 2'000'000'000; // 2 s
qint64 racywindow = defaultracywindow;

qint64 nowns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct FileEntry {
    FileKey key;
    bool kept = false; // the contents may answer a later load
    QString disk;      // the path they were read from
    Piece piece;
    quint64 seen = 0; // the last load that looked at the file
    QString composed;  // its catalog path made absolute, for program directory number `composedin`
    quint64 composedin = 0;
    // Of a FOLDER.INI: each folder's DOC.INI entry, once a load has looked
    // them up. They live as long as this piece is the one in use: a load that
    // keeps it has looked at all of them, and only what a load did not look
    // at is forgotten.
    std::vector<FileEntry*> docs;
};

} // namespace

struct CatalogCache::Impl {
    static platform::FileOps& fs() { return platform::fileops(); }

    // ---- between loads ----
    std::unordered_map<QString, std::unique_ptr<FileEntry>, StringHash> files;
    DiskNames names;
    QByteArray snapshot;
    bool snapshotondisk = false; // the file held `snapshot` after the last load
    quint64 generation = 0;

    // ---- during one load ----
    qint64 start = 0;
    QString programdir;
    quint64 programdirnumber = 1; // changes with programdir
    bool snapshotsame = false; // the text equals the last load's
    bool snapshotknown = false;
    bool snapshotplain = true;
    Counts counts;

    bool old(const FileKey& k) const { return aged(k, start, racywindow); }

    QString todisk(const QString& catalogpath) const {
        QString path = catalogpath;
        path.replace(QLatin1Char('\\'), platform::separator);
        if (!path.startsWith(platform::separator)) path.prepend(programdir);
        return path;
    }

    // ---- looking up and reading the catalog files ----

    // Marks `e` looked at by this load; whether it had not been yet.
    bool look(FileEntry& e) const {
        return std::exchange(e.seen, generation) != generation;
    }

    // The entry of the catalog file whose key (see mapkeyof) is `mapkey`;
    // `fresh` tells whether this load had not looked at it yet.
    FileEntry& entry(const QString& mapkey, bool& fresh) {
        auto it = files.find(mapkey);
        if (it == files.end()) it = files.emplace(mapkey, std::make_unique<FileEntry>()).first;
        fresh = look(*it->second);
        return *it->second;
    }

    // One catalog file this load looks at for the first time. The exact path
    // is asked about on several threads at once where the file layer allows
    // it; what was not there is looked for without regard to case afterwards,
    // on the load's thread, in catalog order.
    struct Job {
        FileEntry* entry = nullptr;
        Kind kind = Kind::Bookcase;
        QString disk;       // the composed path
        QString cabinetdir; // the prefix of a FOLDER.INI's folder directories
        bool found = false; // the composed path was there
        bool done = false;
        bool read = false;
        bool reused = false;
        std::exception_ptr error; // rethrown where the file joins the tree
    };

    // The kept contents when the file is the one they were read from, else
    // what reading it gives. Touches nothing but `j` and its entry.
    void take(Job& j, const QString& disk, const std::optional<platform::FileInfo>& info) const {
        FileEntry& e = *j.entry;
        if (info && info->isregular && e.kept && e.key == keyof(*info) && e.disk == disk) {
            j.reused = true;
            return;
        }
        // Read as without a cache; kept only with an identity to check it by.
        j.read = true;
        e.kept = false; // until it is read whole
        e.docs.clear(); // they belong to the contents read before
        auto bytes = platform::readsettled(disk, info.has_value());
        if (!bytes) {
            forget(e);
            return;
        }
        buildpiece(e.piece, j.kind, platform::IniText(std::move(*bytes)), j.cabinetdir);
        e.kept = info && info->isregular;
        if (e.kept) {
            e.key = keyof(*info);
            e.kept = old(e.key);
            e.disk = disk;
        }
    }

    // The part of a job that may run on another thread.
    void examine(Job& j) const noexcept {
        try {
            // One read at the last look and missing now is asked for again.
            const std::optional<platform::FileInfo> info =
                platform::statsettled(j.disk, !j.entry->disk.isEmpty());
            if (!info) return;
            j.found = true;
            take(j, j.disk, info);
        } catch (...) {
            j.error = std::current_exception();
        }
    }

    // The rest, on the load's thread: a path that was not there as composed.
    void settle(Job& j) {
        if (j.done) return;
        j.done = true;
        if (j.found || j.error) return;
        try {
            std::optional<platform::FileInfo> info;
            const QString found = names.resolvedfile(j.disk, info);
            if (found.isNull()) {
                forget(*j.entry); // missing: nothing to read
                return;
            }
            if (found != j.disk && !info) info = fs().stat(found);
            take(j, found, info);
        } catch (...) {
            j.error = std::current_exception();
        }
    }

    void run(std::vector<Job>& jobs) {
        if (fs().concurrent()) {
            platform::parallelfor(int(jobs.size()), 8, [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    if (!jobs[size_t(i)].done) examine(jobs[size_t(i)]);
            });
        } else {
            for (Job& j : jobs)
                if (!j.done) examine(j);
        }
        for (Job& j : jobs) {
            settle(j);
            counts.filesread += j.read;
            counts.filesreused += j.reused;
        }
    }

    // Where a catalog file joins the tree: its contents, and the job that
    // looked at it (-1: an earlier place in this load did, or nothing had to).
    struct Ref {
        FileEntry* entry;
        int job;
        Piece& piece() const { return entry->piece; }
    };

    // Adds the job for the catalog file at `catalogpath` unless this load has
    // it already. The first job of a group runs at once, so that what it finds
    // missing spares the others their questions (thousands of folders of one
    // cabinet without directories).
    // `mapkey` is the kind's digit and the catalog path: the key of `files`.
    Ref want(std::vector<Job>& jobs, Kind kind, const QString& mapkey, const QString& cabinetdir,
             bool& first) {
        bool fresh = false;
        FileEntry& e = entry(mapkey, fresh);
        return want(jobs, kind, e, fresh, [&] { return mapkey.mid(1); }, cabinetdir, first);
    }

    template <class CatalogPath>
    Ref want(std::vector<Job>& jobs, Kind kind, FileEntry& e, bool fresh, CatalogPath catalogpath,
             const QString& cabinetdir, bool& first) {
        if (!fresh) return {&e, -1};
        if (e.composedin != programdirnumber) {
            e.composed = todisk(catalogpath());
            e.composedin = programdirnumber;
        }
        if (names.inmissingdir(e.composed)) {
            forget(e);
            return {&e, -1};
        }
        Job& j = jobs.emplace_back();
        j.entry = &e;
        j.kind = kind;
        j.disk = e.composed;
        j.cabinetdir = cabinetdir;
        if (first) {
            first = false;
            examine(j);
            settle(j); // counted by run()
        }
        return {&e, int(jobs.size() - 1)};
    }

    static QString& mapkeyof(QString& key, Kind kind, QStringView path, QLatin1String name = {}) {
        key.truncate(0);
        key.reserve(1 + path.size() + name.size());
        return key.append(QChar(u'0' + int(kind))).append(path).append(name);
    }

    // Nothing kept of the file; its composed path stays, as it depends on
    // the catalog path alone.
    static void forget(FileEntry& e) {
        e.kept = false;
        e.piece = Piece();
        e.docs.clear();
        e.disk.clear();
    }

    // ---- the result ----

    // What the last load looked at, in catalog order: the tree and the
    // snapshot text are both made from it, the snapshot aside.
    Piece* bookcase = nullptr;
    std::vector<Job> bookcasejobs, folderjobs, docjobs;
    std::vector<Ref> cabinets; // one for each bookcase item
    std::vector<Ref> folders;  // one for each folder item of each cabinet, in order

    static std::exception_ptr failure(const std::vector<Job>& jobs, const Ref& ref) {
        return ref.job >= 0 ? jobs[size_t(ref.job)].error : nullptr;
    }

    // Visits the catalog in tree order up to the first file that failed, and
    // gives that failure (null: none).
    template <class Visitor> std::exception_ptr walk(Visitor& v) const {
        if (!bookcase) return nullptr;
        size_t next = 0;
        for (size_t c = 0; c < bookcase->items.size(); ++c) {
            v.cabinet(*bookcase, c);
            const Ref& cabinet = cabinets[c];
            if (auto e = failure(folderjobs, cabinet)) return e;
            Piece& folderpiece = cabinet.piece();
            for (size_t f = 0; f < folderpiece.items.size(); ++f) {
                v.folder(folderpiece, f);
                const Ref& docs = folders[next++];
                if (auto e = failure(docjobs, docs)) return e;
                v.documents(docs.piece());
            }
        }
        return nullptr;
    }

    static void share(Piece& p, quint64 load, platform::TreeData& tree, PathIndex& paths) {
        if (p.sharedin == load) return;
        p.sharedin = load;
        p.treechunk = tree.share(p.texts);
        p.pathchunk = paths.share(p.names);
    }

    // Puts the nodes and paths together; touches no piece's lines.
    struct TreeMaker {
        platform::TreeData& tree;
        PathIndex& paths;
        quint64 load;
        int root = -1, node = -1;
        PathIndex::Span dir{};

        void cabinet(Piece& bookcase, size_t c) {
            share(bookcase, load, tree, paths);
            const Item& cabinet = bookcase.items[c];
            paths.appendshared({bookcase.pathchunk, cabinet.name, cabinet.namelength}, {});
            root = tree.addshared(-1, bookcase.treechunk, cabinet.text, cabinet.textlength,
                                  cabinetimage, cabinetselectedimage);
        }
        void folder(Piece& folders, size_t f) {
            share(folders, load, tree, paths);
            const Item& folder = folders.items[f];
            dir = {folders.pathchunk, folder.name, folder.namelength};
            paths.appendshared(dir, {});
            node = tree.addshared(root, folders.treechunk, folder.text, folder.textlength,
                                  folderimage, folderimage);
        }
        void documents(Piece& docs) {
            if (docs.items.empty()) return;
            share(docs, load, tree, paths);
            const Item* items = docs.items.data();
            const int count = int(docs.items.size());
            paths.appendsharedrun(dir, docs.pathchunk, count, [items](int k) {
                return std::pair{items[k].name, items[k].namelength};
            });
            tree.addsharedchildren(
                node, docs.treechunk, count,
                [items](int k) {
                    return std::pair{items[k].text, items[k].textlength};
                },
                documentimage, documentselectedimage);
        }
    };

    // The snapshot text's pieces in order: lines of the catalog files.
    struct Lines {
        const char* bytes;
        qsizetype size;
        qsizetype at = 0; // in the whole text
    };
    struct LinesCollector {
        std::vector<Lines>& lines;
        bool plain = true;

        void put(const Piece& from, qsizetype begin, qsizetype end) {
            if (end == begin) return;
            plain = plain && from.plain;
            lines.push_back({from.lines.constData() + begin, end - begin});
        }
        void cabinet(const Piece& bookcase, size_t c) {
            put(bookcase, bookcase.linebegin(c), bookcase.items[c].lineend);
        }
        void folder(const Piece& folders, size_t f) {
            put(folders, folders.linebegin(f), folders.items[f].lineend);
        }
        void documents(const Piece& docs) { put(docs, 0, docs.lines.size()); }
    };
    std::vector<Lines> lines;

    // The snapshot's share of a load, on another thread: its text, then, when
    // the load asked for it and went through, the file.
    platform::Aside aside;
    QString snapshotfile;             // where this load's text goes; empty: nowhere
    std::exception_ptr snapshoterror; // of writing it

    // The same nodes and paths, made in two steps so that the second runs on
    // several threads: every piece shared and every folder's place counted in
    // tree order, then each folder's nodes and paths filled in at its place,
    // with the tree view's index of them (see platform::TreeIndex), which the
    // shape gives without a pass of its own.
    struct Place {
        const Piece* folders;
        int item;   // the folder's row in its cabinet
        int cabinet; // the cabinet's node
        int cabinetchildren; // where the cabinet's children begin in the index
        int node;   // the folder's node; its documents follow it
        int children; // where the folder's children begin in the index
        const Piece* docs = nullptr;
    };
    struct CabinetPlace {
        int item; // in the bookcase, and the row among the roots
        int node;
        int children;
    };
    struct Planner {
        platform::TreeData& tree;
        PathIndex& paths;
        quint64 load;
        const std::vector<Ref>& cabinetrefs;
        std::vector<Place>& places;
        std::vector<CabinetPlace>& cabinets;
        qint64 nodes = 0;
        qint64 children; // the children of the nodes so far, the roots first

        void cabinet(Piece& bookcase, size_t c) {
            share(bookcase, load, tree, paths);
            cabinets.push_back({int(c), int(nodes), int(children)});
            children += qint64(cabinetrefs[c].piece().items.size());
            ++nodes;
        }
        void folder(Piece& folders, size_t f) {
            share(folders, load, tree, paths);
            const CabinetPlace& in = cabinets.back();
            places.push_back(
                {&folders, int(f), in.node, in.children, int(nodes), int(children), nullptr});
            ++nodes;
        }
        void documents(Piece& docs) {
            if (docs.items.empty()) return;
            share(docs, load, tree, paths);
            places.back().docs = &docs;
            nodes += qint64(docs.items.size());
            children += qint64(docs.items.size());
            if (nodes > std::numeric_limits<int>::max())
                throw platform::Error(QStringLiteral("The tree has too many nodes"));
        }
    };
    std::vector<Place> places;
    std::vector<CabinetPlace> cabinetplaces;
    quint64 sharing = 0; // a number for each tree made, for share()

    void maketree(platform::TreeData& tree, PathIndex& paths) {
        places.clear();
        cabinetplaces.clear();
        // One thread, or a file that failed: one step, which stops and throws
        // where the failed file joins the tree.
        const auto onestep = [&] {
            TreeMaker maker{tree, paths, ++sharing};
            if (auto e = walk(maker)) std::rethrow_exception(e);
        };
        if (platform::parallelthreads() == 1 || tree.size() != 0) return onestep();
        Planner planner{tree,         paths, ++sharing, cabinets, places, cabinetplaces,
                        0,            qint64(bookcase ? bookcase->items.size() : 0)};
        if (walk(planner)) {
            tree.reset();
            paths.reset();
            return onestep();
        }
        const int n = int(planner.nodes);
        platform::TreeNode* nodes = tree.extend(n);
        PathIndex::Entry* entries = paths.extend(n);
        platform::TreeIndex& index = tree.indexstorage();
        index.offset.resize(size_t(n) + 2);
        index.row.resize(size_t(n));
        index.children.resize(size_t(n));
        int* offset = index.offset.data() + 1; // offset[node]: where the node's children begin
        int* row = index.row.data();
        int* children = index.children.data();
        index.offset[0] = 0;
        offset[n] = n;
        for (const CabinetPlace& c : cabinetplaces) {
            const Item& item = bookcase->items[size_t(c.item)];
            nodes[c.node] = {bookcase->treechunk, item.text, item.textlength, -1, 0,
                             cabinetimage, cabinetselectedimage};
            entries[c.node] = {{bookcase->pathchunk, item.name, item.namelength}, {}};
            row[c.node] = c.item;
            children[c.item] = c.node;
            offset[c.node] = c.children;
        }
        platform::parallelfor(int(places.size()), 64, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const Place& p = places[size_t(i)];
                const Item& folder = p.folders->items[size_t(p.item)];
                const PathIndex::Span dir{p.folders->pathchunk, folder.name, folder.namelength};
                nodes[p.node] = {p.folders->treechunk, folder.text, folder.textlength, p.cabinet, 1,
                                 folderimage, folderimage};
                entries[p.node] = {dir, {}};
                row[p.node] = p.item;
                children[p.cabinetchildren + p.item] = p.node;
                offset[p.node] = p.children;
                if (!p.docs) continue;
                const Piece& docs = *p.docs;
                const int count = int(docs.items.size());
                for (int k = 0; k < count; ++k) {
                    const Item& doc = docs.items[size_t(k)];
                    const int at = p.node + 1 + k;
                    nodes[at] = {docs.treechunk, doc.text, doc.textlength, p.node, 2,
                                 documentimage, documentselectedimage};
                    entries[at] = {dir, {docs.pathchunk, doc.name, doc.namelength}};
                    row[at] = k;
                    children[p.children + k] = at;
                    offset[at] = p.children + count; // documents have no children
                }
            }
        });
        tree.setindexready();
    }

    // Puts the snapshot text together in the buffer of the last one, each
    // piece compared with what stands at its place first, so that an
    // unchanged text is known without a second buffer; the pieces are copied
    // on several threads.
    void makesnapshot() {
        lines.clear();
        LinesCollector collector{lines};
        const bool complete = !walk(collector);
        snapshotplain = collector.plain;
        qsizetype total = 0;
        for (Lines& l : lines) {
            l.at = total;
            total += l.size;
        }
        const qsizetype before = snapshot.size();
        if (total > snapshot.capacity()) snapshot.reserve(total + total / 8); // it grows by a line at times
        snapshot.resize(total);
        char* out = snapshot.data(); // made the cache's own here, not on the threads
        std::atomic<bool> changed{false};
        platform::parallelfor(int(lines.size()), 256, [&](int begin, int end) {
            bool mine = false;
            for (int i = begin; i < end; ++i) {
                const Lines& l = lines[size_t(i)];
                if (l.at + l.size <= before && std::memcmp(out + l.at, l.bytes, size_t(l.size)) == 0)
                    continue;
                std::memcpy(out + l.at, l.bytes, size_t(l.size));
                mine = true;
            }
            if (mine) changed.store(true, std::memory_order_relaxed);
        });
        snapshotsame = !changed && total == before;
        if (!complete || snapshotfile.isEmpty()) return;
        try {
            putsnapshot(snapshotfile);
        } catch (...) {
            snapshoterror = std::current_exception();
        }
    }

    // Whatever runs aside is done: before anything of the cache is used.
    void settled() { aside.wait(); }
    ~Impl() { aside.join(); }

    void load(const QString& dir, platform::TreeData& tree, PathIndex& paths,
              const QString& snapshotpath) {
        settled();
        ++generation;
        start = nowns();
        if (const QString now = platform::programdir(); now != programdir) {
            programdir = now;
            ++programdirnumber;
        }
        names.beginload(start, racywindow);
        counts = {};
        tree.reset();
        paths.reset();
        snapshotknown = snapshotondisk;
        snapshotondisk = false;
        snapshotfile = snapshotpath;
        snapshoterror = nullptr;
        bookcase = nullptr;
        bookcasejobs.clear();
        folderjobs.clear();
        docjobs.clear();
        cabinets.clear();
        folders.clear();

        // The bookcase, then every cabinet's FOLDER.INI, then every folder's
        // DOC.INI are looked at, each kind together. The tree and the snapshot
        // are then made from them in catalog order, and a file's error is
        // thrown where that file joins the tree: what comes before it is
        // there, as when each file was read at its turn.
        QString key;
        bool first = true;
        const Ref book =
            want(bookcasejobs, Kind::Bookcase, mapkeyof(key, Kind::Bookcase, bookcasepath(dir)), {},
                 first);
        run(bookcasejobs);
        if (auto e = failure(bookcasejobs, book)) std::rethrow_exception(e);
        bookcase = &book.piece();

        cabinets.reserve(bookcase->items.size());
        first = true;
        QString cabinetdir;
        for (const Item& cabinet : bookcase->items) {
            cabinetdir =
                QStringView(bookcase->names).mid(cabinet.name, cabinet.namelength).toString();
            mapkeyof(key, Kind::Folders, folderinipath(cabinetdir));
            cabinets.push_back(want(folderjobs, Kind::Folders, key, cabinetdir, first));
        }
        run(folderjobs);

        for (const Ref& cabinet : cabinets) {
            if (failure(folderjobs, cabinet)) break; // the load ends there
            FileEntry& folderini = *cabinet.entry;
            const Piece& piece = folderini.piece;
            const bool known = folderini.docs.size() == piece.items.size();
            if (!known) folderini.docs.clear();
            first = true;
            for (size_t f = 0; f < piece.items.size(); ++f) {
                const Item& folder = piece.items[f];
                // The folder directory, then DOC.INI, as docinipath() composes it.
                const QStringView folderdir = QStringView(piece.names).mid(folder.name, folder.namelength);
                const auto catalogpath = [&] { return folderdir.toString() + QLatin1String("DOC.INI"); };
                FileEntry* e;
                bool fresh = false;
                if (known) {
                    e = folderini.docs[f];
                    fresh = look(*e);
                } else {
                    e = &entry(mapkeyof(key, Kind::Documents, folderdir, QLatin1String("DOC.INI")),
                               fresh);
                    folderini.docs.push_back(e);
                }
                folders.push_back(want(docjobs, Kind::Documents, *e, fresh, catalogpath, {}, first));
            }
        }
        run(docjobs);

        // The file layer of tests counts on one thread; the real one is shared.
        if (fs().concurrent())
            aside.start([this] { makesnapshot(); });
        else
            makesnapshot();
        maketree(tree, paths);

        // What this load did not look at is not in the catalog any more.
        std::erase_if(files, [&](const auto& f) { return f.second->seen != generation; });
        names.endload();
    }

    // Writes the snapshot text to `path` unless the file holds it already.
    void putsnapshot(const QString& path) {
        counts.snapshotwritten = false;
        // Unless the text changed since a load that left it on disk, the file
        // may hold it already: another program may have changed it, or it is
        // the first load of the run. Compared, never assumed.
        if (snapshotsame || !snapshotknown) {
            const QString disk = platform::diskpath(path);
            const auto info = fs().stat(disk);
            if (info && info->isregular && info->size == snapshot.size() &&
                fs().holds(disk, snapshot)) {
                snapshotondisk = true;
                return;
            }
        }
        platform::writesnapshottext(snapshot, path);
        counts.snapshotwritten = true;
        snapshotondisk = true;
    }

    void waitsnapshot() {
        settled();
        if (snapshoterror) std::rethrow_exception(std::exchange(snapshoterror, nullptr));
    }

    void writesnapshot(const QString& path) {
        settled();
        putsnapshot(path);
    }

    void invalidate() {
        settled();
        for (auto& [key, e] : files)
            e->kept = false;
        names.invalidate();
    }

    qsizetype memory() const {
        qsizetype bytes = snapshot.capacity();
        for (const auto& [key, e] : files) {
            bytes += sizeof(FileEntry) + 32 + key.capacity() * 2 + e->disk.capacity() * 2 +
                     e->composed.capacity() * 2;
            bytes += e->piece.lines.capacity() + qsizetype(e->piece.items.capacity() * sizeof(Item)) +
                     qsizetype(e->docs.capacity() * sizeof(FileEntry*));
        }
        // The last load's plan, kept for the next one's storage.
        bytes += qsizetype((bookcasejobs.capacity() + folderjobs.capacity() + docjobs.capacity()) *
                           sizeof(Job));
        bytes += qsizetype((cabinets.capacity() + folders.capacity()) * sizeof(Ref) +
                           lines.capacity() * sizeof(Lines) + places.capacity() * sizeof(Place) +
                           cabinetplaces.capacity() * sizeof(CabinetPlace));
        return bytes + names.memory();
    }
};

CatalogCache::CatalogCache() : d(std::make_unique<Impl>()) {}
CatalogCache::~CatalogCache() = default;

void CatalogCache::load(const QString& programdir, platform::TreeData& tree, PathIndex& pathlist,
                        const QString& snapshotpath) {
    d->load(programdir, tree, pathlist, snapshotpath);
}

void CatalogCache::waitsnapshot() {
    d->waitsnapshot();
}

const QByteArray& CatalogCache::snapshot() const {
    d->settled();
    return d->snapshot;
}

bool CatalogCache::snapshotplain() const {
    d->settled();
    return d->snapshotplain;
}

void CatalogCache::writesnapshot(const QString& path) {
    d->writesnapshot(path);
}

void CatalogCache::clear() {
    d->settled();
    d = std::make_unique<Impl>();
}

void CatalogCache::invalidate() {
    d->invalidate();
}

const CatalogCache::Counts& CatalogCache::counts() const {
    d->settled();
    d->counts.listings = d->names.listings;
    d->counts.listingsreused = d->names.listingsreused;
    return d->counts;
}

qsizetype CatalogCache::memory() const {
    d->settled();
    return d->memory();
}

void CatalogCache::setracywindow(qint64 nanoseconds) {
    racywindow = nanoseconds > 0 ? nanoseconds : defaultracywindow;
}

} // namespace catalog
