// SPDX-License-Identifier: GPL-3.0-or-later
// What the undo history holds: 131 renames in a folder of 100,000 documents,
// each of a document near the top of its DOC.INI (the rewrite that changes
// the most of the file's text after it), every record kept as the main
// window keeps it. Reports the history's own count of its bytes, and how
// much the process's resident memory grew while the records were kept
// against the same commands keeping none.
#include "operations/operations.h"
#include "operations/undo.h"
#include "platform/cp1251.h"
#include "storage/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

constexpr int documents = 100'000;
constexpr int commands = 131;

QString name(int i) {
    return QStringLiteral("d%1.doc").arg(i, 6, 10, QLatin1Char('0'));
}
QString description(int i) {
    return QStringLiteral("Договір оренди приміщення № %1 на третій квартал").arg(i);
}

// Resident memory in bytes, from /proc/self/statm.
qint64 resident() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// A folder of `documents` sections; the files only of the first `commands`.
QString folderin(const QTemporaryDir& dir) {
    const QString folder = dir.path() + "/c/F/";
    QDir().mkpath(folder);
    QByteArray ini;
    for (int i = 0; i < documents; ++i)
        ini += "[" + name(i).toLatin1() +
               "]\r\nDescription=" + *platform::cp1251::encode(description(i)) + "\r\n";
    QFile f(folder + "DOC.INI");
    f.open(QIODevice::WriteOnly);
    f.write(ini);
    f.close();
    for (int i = 0; i < commands; ++i) {
        QFile d(folder + name(i));
        d.open(QIODevice::WriteOnly);
        d.write(QByteArray(4096, 'd'));
    }
    return folder;
}

void BM_UndoHistoryMemory(benchmark::State& state) {
    const QDateTime moment(QDate(2011, 3, 5), QTime(10, 0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = folderin(dir);
        operations::UndoHistory history;
        const qint64 before = resident();
        state.ResumeTiming();
        for (int i = 0; i < commands; ++i) {
            const operations::Outcome done = operations::renamedocument(
                {folder, name(i)}, description(i), description(i) + " (нова)", moment.addSecs(i));
            if (!done.done()) {
                state.SkipWithError(done.refusal.toStdString().c_str());
                return;
            }
            if (state.range(0) != 0) history.done(done.undo);
        }
        state.PauseTiming();
        state.counters["records"] = history.count();
        state.counters["history_KiB"] = double(history.bytes()) / 1024.0;
        state.counters["resident_growth_MiB"] = double(resident() - before) / (1024.0 * 1024.0);
        state.counters["DOC.INI_MiB"] =
            double(QFile(folder + "DOC.INI").size()) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
}

// Arg 0 keeps no record, as a baseline for the resident memory the commands
// themselves leave (the allocator keeps what they freed); Arg 1 keeps them.
BENCHMARK(BM_UndoHistoryMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
