// SPDX-License-Identifier: GPL-3.0-or-later
// The disk work of each document and folder operation, in a catalog of 10
// documents and in one of 1M (10,000 folders): it touches one or two folders,
// so it must take the same time in both. The rebuild that follows an
// operation is not part of it (see reload_bench). The counter `locked_us` is
// the part of it during which the operation holds its directories' locks
// (another instance writing there waits that long).
#include "catalog/codename.h"
#include "catalogs.h"
#include "operations/operations.h"
#include "storage/fileops.h"
#include "storage/forwardingfileops.h"
#include "storage/inifile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

using operations::DocumentRef;

// The first folder of cabinet 0 (A) and of cabinet 1 (B), their document
// files made (4 KB each), and a template in cabinet 0.
struct Place {
    // Folder and cabinet paths end in "/", so the code below appends file names to them directly;
    // `templatefile` is a complete file path.
    QString cabinetA, folderA, folderB, templatefile;
    // Takes the first section of the folder's DOC.INI, whose section names are the document file
    // names. The file is read again on each call, so the benchmarks call this before their loops.
    QString firstdocument(const QString& folder) const {
        return platform::TIniFile(folder + "DOC.INI").read().sectionname(0);
    }
    // What the tree shows for it.
    static QString description(const QString& folder, const QString& name) {
        // A document without a description gives "-?-". The benchmarks hand this text to the
        // operations as the description the user saw.
        return platform::TIniFile(folder + "DOC.INI").read().value(name, "Description", "-?-");
    }
};

// The file services in use, timing the spans in which some directory lock
// of the operation is held.
class LockTimer : public platform::ForwardingFileOps {
  public:
    explicit LockTimer(platform::FileOps& inner) : ForwardingFileOps(inner) {}
    // Passes on the wrapped services' own answer, so timing does not change what the operations
    // are told about concurrency.
    bool concurrent() const override { return inner().concurrent(); }
    double lockedus() const { return double(m_lockedns) / 1000.0; }
    int operations = 0;

  private:
    // Stands in for the real lock and owns it. It refers back to its LockTimer, so it must be
    // destroyed before the timer is.
    struct Held : platform::DirLock {
        Held(LockTimer& t, std::unique_ptr<platform::DirLock> l) : timer(t), lock(std::move(l)) {}
        ~Held() override {
            // The real lock is released before the clock is read, so the time its release takes
            // counts as held.
            lock.reset();
            // Only the last lock released closes the span, so overlapping locks are not counted
            // twice. With A held from 0 to 30 us and B from 10 to 50 us, this adds 50 us, not 70.
            if (--timer.m_held == 0) timer.m_lockedns += timer.m_since.nsecsElapsed();
        }
        LockTimer& timer;
        std::unique_ptr<platform::DirLock> lock;
    };

  protected:
    // The lock arrives already made, so the time spent obtaining the outermost one is outside the
    // measured span.
    std::unique_ptr<platform::DirLock> held(std::unique_ptr<platform::DirLock> lock,
                                            const QString&) override {
        if (m_held++ == 0) m_since.start();
        return std::make_unique<Held>(*this, std::move(lock));
    }

  private:
    // Plain members without synchronisation: locks must be taken and released on one thread.
    // `m_since` means something only while `m_held` is above zero.
    int m_held = 0;
    QElapsedTimer m_since;
    qint64 m_lockedns = 0;
};

// Times the locks of the operations timed in one benchmark; the set-up done
// while the timing is paused is not counted.
class Timed {
  public:
    explicit Timed(benchmark::State& state)
        : m_state(state), m_timer(platform::fileops()), m_previous(platform::setfileops(&m_timer)) {
    }
    // The former services go back first, because `m_timer` is about to be destroyed and must not
    // stay installed. The counter is a mean for one iteration: 5,000 us held over 100 iterations
    // gives 50. The test avoids a division by zero.
    ~Timed() {
        platform::setfileops(m_previous);
        if (m_state.iterations() > 0)
            m_state.counters["locked_us"] = m_timer.lockedus() / double(m_state.iterations());
    }
    // The clock stops before the services are swapped, and `resume` swaps them back before
    // restarting it, so the swap itself is not timed. Each pause needs its resume before the
    // iteration ends.
    void pause() {
        m_state.PauseTiming();
        platform::setfileops(m_previous);
    }
    void resume() {
        platform::setfileops(&m_timer);
        m_state.ResumeTiming();
    }

  private:
    benchmark::State& m_state;
    // Must stay declared before `m_previous`: members are initialised in this order, and the
    // initialiser of `m_previous` installs `m_timer`, which has to be constructed by then.
    LockTimer m_timer;
    platform::FileOps* m_previous;
};

// `cabinet` must end in "/", and so does the result: "cab0/" with a first section "F0" gives
// "cab0/F0/".
QString firstfolder(const QString& cabinet) {
    return cabinet + platform::TIniFile(cabinet + "FOLDER.INI").read().sectionname(0) + "/";
}

void makedocumentfiles(const QString& folder) {
    const platform::IniText docs = platform::TIniFile(folder + "DOC.INI").read();
    // Files already present are left alone, so calling this again for the same folder writes only
    // what is missing.
    for (int i = 0; i < docs.sectioncount(); ++i)
        if (!QFile::exists(folder + docs.sectionname(i)))
            bench::writefile(folder + docs.sectionname(i), QByteArray(4096, 'x'));
}

// Only the two folders the operations touch get document files here, so the large catalog does not
// need a million of them.
Place placein(int documents) {
    const QString dir = bench::catalogof(documents);
    Place p;
    p.cabinetA = dir + "cab0/";
    p.folderA = firstfolder(p.cabinetA);
    p.folderB = firstfolder(dir + "cab1/");
    makedocumentfiles(p.folderA);
    makedocumentfiles(p.folderB);
    QDir().mkpath(p.cabinetA + "new");
    p.templatefile = p.cabinetA + "new/Бланк.doc";
    if (!QFile::exists(p.templatefile)) bench::writefile(p.templatefile, QByteArray(4096, 't'));
    return p;
}

// Fixed, so that the generated name of a new document or folder can be worked out before the loop
// and used to delete it again.
const QDateTime moment(QDate(2011, 3, 5), QTime(10, 0, 0));
const QString text = QStringLiteral("Договір оренди приміщення на третій квартал");

// Turns a refused operation into a benchmark error. SkipWithError does not leave the loop by
// itself, so the caller must break when this returns false.
bool check(benchmark::State& state, const operations::Outcome& outcome) {
    if (outcome.done()) return true;
    state.SkipWithError(outcome.refusal.toStdString().c_str());
    return false;
}

void BM_CopyDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const DocumentRef doc{p.folderA, p.firstdocument(p.folderA)};
    const QString shown = Place::description(p.folderA, doc.name);
    Timed timed(state);
    for (auto _ : state) {
        if (!check(state, operations::copydocument(doc, shown, p.folderB))) break;
        // The copy is removed outside the timing, so the next iteration copies into the same state
        // of folder B. It is looked up under the source's name.
        timed.pause();
        operations::deletedocument({p.folderB, doc.name}, shown,
                                   operations::DeleteMode::Permanently);
        timed.resume();
    }
}

void BM_MoveDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = p.firstdocument(p.folderA);
    const QString shown = Place::description(p.folderA, name);
    Timed timed(state);
    for (auto _ : state) {
        if (!check(state, operations::movedocument({p.folderA, name}, shown, p.folderB))) break;
        timed.pause();
        // Moving the document back keeps `name` and `shown` valid for the next iteration.
        operations::movedocument({p.folderB, name}, shown, p.folderA);
        timed.resume();
    }
}

void BM_DeleteDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const DocumentRef doc{p.folderA, p.firstdocument(p.folderA)};
    const QString shown = Place::description(p.folderA, doc.name);
    Timed timed(state);
    for (auto _ : state) {
        // The set-up comes first here: each iteration needs a fresh copy to delete, and the
        // original in folder A stays for the next one.
        timed.pause();
        operations::copydocument(doc, shown, p.folderB);
        timed.resume();
        if (!check(state, operations::deletedocument({p.folderB, doc.name}, shown,
                                                     operations::DeleteMode::Permanently)))
            break;
    }
}

void BM_RenameDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    QString name = p.firstdocument(p.folderA);
    QString shown = Place::description(p.folderA, name);
    QDateTime when = moment;
    Timed timed(state);
    for (auto _ : state) {
        // The renamed document stays, so each iteration passes a new moment: 10:00:01, then
        // 10:00:02.
        when = when.addSecs(1);
        if (!check(state, operations::renamedocument({p.folderA, name}, shown, text, when))) break;
        timed.pause();
        // Nothing is undone here. The next iteration renames the result of this one, so its name
        // and description are carried forward.
        const platform::IniText docs = platform::TIniFile(p.folderA + "DOC.INI").read();
        name = docs.sectionname(docs.sectioncount() - 1); // the new name, last
        shown = text;
        timed.resume();
    }
}

void BM_CreateDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    // The name the new document is expected to get, with the template's extension; the clean-up
    // finds the document by it.
    const QString name = catalog::generatedname(moment) + ".doc";
    Timed timed(state);
    for (auto _ : state) {
        if (!check(state, operations::createdocument(p.folderB, p.templatefile, text, moment)))
            break;
        timed.pause();
        operations::deletedocument({p.folderB, name}, Place::description(p.folderB, name),
                                   operations::DeleteMode::Permanently);
        timed.resume();
    }
}

void BM_NewFolder(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = catalog::generatedname(moment);
    Timed timed(state);
    for (auto _ : state) {
        operations::newfolder(p.cabinetA, text, moment);
        timed.pause();
        operations::deletefolder(p.cabinetA, name);
        timed.resume();
    }
}

void BM_DeleteFolder(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = catalog::generatedname(moment);
    Timed timed(state);
    // The folder is deleted just after it is made, with no documents put into it, so this is the
    // cost of removing an empty one.
    for (auto _ : state) {
        timed.pause();
        operations::newfolder(p.cabinetA, text, moment);
        timed.resume();
        if (!check(state, operations::deletefolder(p.cabinetA, name))) break;
    }
}

// Registers each benchmark with the same two catalog sizes, so that its two results can be
// compared directly.
#define OPERATION(bm) BENCHMARK(bm)->Arg(10)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)
OPERATION(BM_CopyDocument);
OPERATION(BM_MoveDocument);
OPERATION(BM_DeleteDocument);
OPERATION(BM_RenameDocument);
OPERATION(BM_CreateDocument);
OPERATION(BM_NewFolder);
OPERATION(BM_DeleteFolder);

} // namespace
