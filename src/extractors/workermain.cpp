// SPDX-License-Identifier: GPL-3.0-or-later
// foldarium-extract: the extraction worker. Started by the program with
// --worker and its limits, it answers requests on its socket one after
// another until the program goes away. `foldarium-extract FILE` prints one
// file's text, for trying a document by hand.
#include "extractors/extractors.h"
#include "platform/childprocess.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

qint64 argument(int argc, char** argv, const char* name, qint64 fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::strtoll(argv[i + 1], nullptr, 10);
    return fallback;
}

// Only under a test's setting: files that make the worker hang or crash as a
// broken format library would.
void testhooks(const QString& path) {
    static const bool on = qEnvironmentVariableIsSet("FOLDARIUM_EXTRACT_TESTHOOKS");
    if (!on) return;
    const QString name = QFileInfo(path).fileName();
    if (name.contains(u".hang."))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (name.contains(u".crash.")) std::abort();
    if (name.contains(u".hog.")) {
        // Allocates and touches memory until the address limit stops it.
        for (;;) {
            char* block = new char[64 << 20];
            std::memset(block, 1, 64 << 20);
        }
    }
}

extractors::Result guarded(const QString& path, const extractors::Limits& limits) {
    try {
        testhooks(path);
        return extractors::extractfile(path, limits);
    } catch (const std::bad_alloc&) {
        return {extractors::Status::toolarge, {}};
    } catch (...) {
        return {extractors::Status::damaged, {}};
    }
}

// The text in UTF-8 within the cap, cut on a character's first byte: the
// sink counts a lone surrogate as two bytes where UTF-8 spends three.
QByteArray capped(const QString& text, qint64 cap) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= cap) return utf8;
    qsizetype end = qsizetype(cap);
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return utf8;
}

} // namespace

int main(int argc, char** argv) {
    extractors::Limits limits;
    limits.outputbytes = argument(argc, argv, "--output", limits.outputbytes);
    limits.inputbytes = argument(argc, argv, "--input", limits.inputbytes);
    limits.milliseconds = int(argument(argc, argv, "--milliseconds", limits.milliseconds));
    const bool worker = argc > 1 && std::strcmp(argv[1], extractors::workerflag) == 0;
    if (!worker) {
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s FILE\n", extractors::programname);
            return 2;
        }
        const auto result = guarded(QFile::decodeName(argv[1]), limits);
        const QByteArray text = capped(result.text, limits.outputbytes);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        if (result.status == extractors::Status::ok) return 0;
        static const char* const why[] = {"ok",        "not a kind it reads", "damaged",
                                          "encrypted", "timed out",           "too large",
                                          "crashed"};
        std::fprintf(stderr, "%s: %s: %s\n", extractors::programname, argv[1],
                     why[int(result.status)]);
        return 1;
    }
    platform::limitthisprocess(argument(argc, argv, "--memory", 0));
    for (;;) {
        const QByteArray header = platform::readfromprogram(4);
        if (header.size() < 4) return 0;
        const quint32 size = extractors::lengthat(header.constData());
        if (size > (1u << 16)) return 1;
        const QByteArray path = platform::readfromprogram(size);
        if (path.size() < qsizetype(size)) return 0;
        const auto result = guarded(QFile::decodeName(path), limits);
        if (!platform::writetoprogram(
                extractors::answer(result.status, capped(result.text, limits.outputbytes))))
            return 0;
    }
}
