// The catalog load is the program's hot path: every operation rereads the
// whole catalog. BM_BareRead is the floor (every INI byte read, nothing else);
// BM_Reload is updatetree on a real main window: INI reads, tree, path index,
// snapshot.
#include "app/enduserfm.h"
#include "app/windows.h"
#include "catalog/codename.h"
#include "platform/cp1251.h"
#include "platform/paths.h"
#include "platform/treeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int cabinets = 10;
constexpr int documentsperfolder = 100;

QString benchroot() {
    return QDir::tempPath() + QStringLiteral("/foldarium-bench/");
}

QByteArray cp1251(const QString& text) {
    return *platform::cp1251::encode(text);
}

void writefile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// About 40 Cyrillic characters, different for every document.
QString description(int n) {
    static const QStringList words = {
        QStringLiteral("Договір"),     QStringLiteral("оренди"),    QStringLiteral("приміщення"),
        QStringLiteral("звіт"),        QStringLiteral("квартал"),   QStringLiteral("накладна"),
        QStringLiteral("бухгалтерія"), QStringLiteral("відділ"),    QStringLiteral("кадрів"),
        QStringLiteral("заява"),       QStringLiteral("відпустку"), QStringLiteral("рахунок"),
    };
    QString d;
    int x = n * 2654435761u % 1000003;
    while (d.size() < 34) {
        d += words[x % words.size()] + QLatin1Char(' ');
        x = x / 7 + 13;
    }
    return d + QString::number(n);
}

// A program directory with `documents` documents in 10 cabinets of 100-document
// folders, made once and kept between runs.
QString catalogof(int documents) {
    const QString dir = benchroot() + QString::number(documents) + QLatin1Char('/');
    if (QFile::exists(dir + "complete")) return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const int folders = documents / documentsperfolder;
    QByteArray bookcase;
    int doc = 0;
    for (int c = 0; c < cabinets; ++c) {
        const QString cab = QStringLiteral("cab%1/").arg(c);
        bookcase += cp1251(
            QStringLiteral("[%1]\r\nDescription=Шафа номер %1\r\nPath=%2\r\n").arg(c).arg(cab));
        QDir().mkpath(dir + cab);
        QByteArray folderini;
        for (int f = c; f < folders; f += cabinets) {
            const QString name =
                catalog::generatedname(QDateTime(QDate(2000, 1, 1), QTime(0, 0)).addSecs(f * 61));
            const QString section = name + QString::number(f);
            folderini += cp1251(
                QStringLiteral("[%1]\r\nDescription=Папка %2\r\n").arg(section, description(f)));
            QDir().mkpath(dir + cab + section);
            QByteArray docini;
            for (int d = 0; d < documentsperfolder; ++d, ++doc)
                docini += cp1251(QStringLiteral("[%1%2.doc]\r\nDescription=%3\r\n")
                                     .arg(name)
                                     .arg(d)
                                     .arg(description(doc)));
            writefile(dir + cab + section + "/DOC.INI", docini);
        }
        writefile(dir + cab + "FOLDER.INI", folderini);
    }
    writefile(dir + "bookcase.ini", bookcase);
    QDir().mkpath(dir + "midi");
    writefile(dir + "complete", "");
    return dir;
}

// Heap in use, large blocks that malloc maps on their own included.
size_t heapinuse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The process's peak resident size so far (sizes run smallest first).
double peakresidentbytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

QStringList inifiles(const QString& dir) {
    QStringList files{dir + "bookcase.ini"};
    for (int c = 0; c < cabinets; ++c) {
        const QString cab = dir + QStringLiteral("cab%1/").arg(c);
        files << cab + "FOLDER.INI";
        for (const QString& f : QDir(cab).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << cab + f + "/DOC.INI";
    }
    return files;
}

void BM_BareRead(benchmark::State& state) {
    const QStringList files = inifiles(catalogof(int(state.range(0))));
    std::vector<QByteArray> paths;
    for (const QString& f : files)
        paths.push_back(QFile::encodeName(f));
    std::vector<char> buffer(1 << 20);
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QByteArray& p : paths) {
            FILE* f = std::fopen(p.constData(), "rb");
            if (!f) continue;
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
                bytes += qint64(n);
            std::fclose(f);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = double(files.size());
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_Reload(benchmark::State& state) {
    const QString dir = catalogof(int(state.range(0)));
    platform::setprogramdir(dir);
    const size_t heapbefore = heapinuse();
    app::createwindows();
    Form1->show();
    for (auto _ : state)
        Form1->updatetree();
    const int nodes = Form1->TreeView1->count();
    const size_t heapafter = heapinuse();
    // The text itself: node texts and paths in UTF-16.
    double text = 0;
    for (int i = 0; i < nodes; ++i)
        text += double(Form1->TreeView1->text(i).size() * 2 + pathlist.view(i).size() * 2);
    state.counters["nodes"] = nodes;
    state.counters["peak_rss_per_node"] = peakresidentbytes() / nodes;
    state.counters["heap_per_node"] = double(heapafter - heapbefore) / nodes;
    state.counters["text_per_node"] = text / nodes;
    state.counters["beyond_text_per_node"] = (double(heapafter - heapbefore) - text) / nodes;
    app::destroywindows();
}

BENCHMARK(BM_BareRead)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
