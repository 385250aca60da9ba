// The disk work of each document and folder operation, in a catalog of 10
// documents and in one of 1M (10,000 folders): it touches one or two folders,
// so it must take the same time in both. The rebuild that follows an
// operation is not part of it (see reload_bench).
#include "catalog/codename.h"
#include "catalogs.h"
#include "operations/operations.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

using operations::DocumentRef;

// The first folder of cabinet 0 (A) and of cabinet 1 (B), their document
// files made (4 KB each), and a template in cabinet 0.
struct Place {
    QString cabinetA, folderA, folderB, templatefile;
    QString firstdocument(const QString& folder) const {
        return platform::TIniFile(folder + "DOC.INI").read().sectionname(0);
    }
};

QString firstfolder(const QString& cabinet) {
    return cabinet + platform::TIniFile(cabinet + "FOLDER.INI").read().sectionname(0) + "/";
}

void makedocumentfiles(const QString& folder) {
    const platform::IniText docs = platform::TIniFile(folder + "DOC.INI").read();
    for (int i = 0; i < docs.sectioncount(); ++i)
        if (!QFile::exists(folder + docs.sectionname(i)))
            bench::writefile(folder + docs.sectionname(i), QByteArray(4096, 'x'));
}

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

const QDateTime moment(QDate(2011, 3, 5), QTime(10, 0, 0));
const QString text = QStringLiteral("Договір оренди приміщення на третій квартал");

bool check(benchmark::State& state, const operations::Outcome& outcome) {
    if (outcome.done()) return true;
    state.SkipWithError(outcome.refusal.toStdString().c_str());
    return false;
}

void BM_CopyDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const DocumentRef doc{p.folderA, p.firstdocument(p.folderA)};
    for (auto _ : state) {
        if (!check(state, operations::copydocument(doc, text, p.folderB))) break;
        state.PauseTiming();
        operations::deletedocument({p.folderB, doc.name});
        state.ResumeTiming();
    }
}

void BM_MoveDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = p.firstdocument(p.folderA);
    for (auto _ : state) {
        if (!check(state, operations::movedocument({p.folderA, name}, text, p.folderB))) break;
        state.PauseTiming();
        operations::movedocument({p.folderB, name}, text, p.folderA);
        state.ResumeTiming();
    }
}

void BM_DeleteDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const DocumentRef doc{p.folderA, p.firstdocument(p.folderA)};
    for (auto _ : state) {
        state.PauseTiming();
        operations::copydocument(doc, text, p.folderB);
        state.ResumeTiming();
        if (!check(state, operations::deletedocument({p.folderB, doc.name}))) break;
    }
}

void BM_RenameDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    QString name = p.firstdocument(p.folderA);
    QDateTime when = moment;
    for (auto _ : state) {
        when = when.addSecs(1);
        if (!check(state, operations::renamedocument({p.folderA, name}, text, when))) break;
        state.PauseTiming();
        const platform::IniText docs = platform::TIniFile(p.folderA + "DOC.INI").read();
        name = docs.sectionname(docs.sectioncount() - 1); // the new name, last
        state.ResumeTiming();
    }
}

void BM_CreateDocument(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = catalog::generatedname(moment) + ".doc";
    for (auto _ : state) {
        if (!check(state, operations::createdocument(p.folderB, p.templatefile, text, moment)))
            break;
        state.PauseTiming();
        operations::deletedocument({p.folderB, name});
        state.ResumeTiming();
    }
}

void BM_NewFolder(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = catalog::generatedname(moment);
    for (auto _ : state) {
        operations::newfolder(p.cabinetA, text, moment);
        state.PauseTiming();
        operations::deletefolder(p.cabinetA, name);
        state.ResumeTiming();
    }
}

void BM_DeleteFolder(benchmark::State& state) {
    const Place p = placein(int(state.range(0)));
    const QString name = catalog::generatedname(moment);
    for (auto _ : state) {
        state.PauseTiming();
        operations::newfolder(p.cabinetA, text, moment);
        state.ResumeTiming();
        if (!check(state, operations::deletefolder(p.cabinetA, name))) break;
    }
}

#define OPERATION(bm) BENCHMARK(bm)->Arg(10)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)
OPERATION(BM_CopyDocument);
OPERATION(BM_MoveDocument);
OPERATION(BM_DeleteDocument);
OPERATION(BM_RenameDocument);
OPERATION(BM_CreateDocument);
OPERATION(BM_NewFolder);
OPERATION(BM_DeleteFolder);

} // namespace
