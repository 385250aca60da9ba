// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text out of the office's documents, for the full-text index. The format
// libraries run in worker processes (foldarium-extract) beside the program, so
// a crash, a hang or a runaway allocation inside one comes back as a status
// and never takes the program down.
#include <QString>
#include <QtGlobal>
#include <memory>

namespace fulltext {

enum class ExtractStatus { ok, unsupported, damaged, encrypted, timedout, toolarge, crashed };

struct ExtractLimits {
    int milliseconds = 20000;
    qint64 memorybytes = 1LL << 30;
    qint64 outputbytes = 8LL << 20;
    qint64 inputbytes = 512LL << 20;
};

struct Extraction {
    ExtractStatus status = ExtractStatus::unsupported;
    QString text;
};

// Whether a file of this name (by suffix) has an extractor at all; others are
// indexed by their description only.
bool extractable(const QString& path);

// A pool of isolated extractors, safe to call from several threads at once;
// each call blocks until that file's text is out or its limits are hit. A
// crash or hang inside a format library never reaches the caller: it comes
// back as a status. Workers start on first use and stop with the pool; they
// are found beside the program, or where the package installs them.
class Extractor {
  public:
    // `program` is the worker to start; empty for the one beside the program
    // or installed with it.
    explicit Extractor(int workers, ExtractLimits limits = {}, const QString& program = {});
    // Destroyed once no call is under way; the workers are killed.
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
    Extraction extract(const QString& diskpath);
    // Why the last attempt to start a worker failed (naming the program), or
    // empty: while it is not empty every file comes back `crashed` through no
    // fault of its own, so such results are not worth keeping.
    QString unavailable() const;

  private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

} // namespace fulltext
