// SPDX-License-Identifier: GPL-3.0-or-later
// The pool: one persistent worker per slot, each answering one request at a
// time over its socket. A worker that crashes, hangs past the time limit or
// answers nonsense is killed; the slot starts a fresh one for its next file.
#include "fulltext/extract.h"

#include "desktop/installlayout.h"
#include "extractors/kinds.h"
#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace fulltext {

static_assert(int(extractors::Status::crashed) == int(ExtractStatus::crashed));
static_assert(int(extractors::Status::toolarge) == int(ExtractStatus::toolarge));

bool extractable(const QString& path) {
    return extractors::kindof(path) != extractors::Kind::none;
}

struct Extractor::Pool {
    struct Slot {
        platform::Helper worker;
        bool busy = false;
    };
    ExtractLimits limits;
    QString program;
    QStringList arguments;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<Slot> workers;
    QString unavailable; // under the mutex

    Slot& acquire() {
        std::unique_lock lock(mutex);
        for (;;) {
            for (Slot& slot : workers)
                if (!slot.busy) {
                    slot.busy = true;
                    return slot;
                }
            freed.wait(lock);
        }
    }

    void release(Slot& slot) {
        {
            std::lock_guard lock(mutex);
            slot.busy = false;
        }
        freed.notify_one();
    }

    bool start(Slot& slot) {
        const bool started = slot.worker.start(program, arguments);
        std::lock_guard lock(mutex);
        unavailable = started ? QString() : QStringLiteral("Не вдалося запустити %1").arg(program);
        return started;
    }

    Extraction ask(Slot& slot, const QByteArray& request) {
        // A worker that died between files (killed from outside) is started
        // again before its next file is blamed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!slot.worker.running() && !start(slot)) return {ExtractStatus::crashed, {}};
            if (slot.worker.send(request)) break;
            slot.worker.stop();
            if (attempt == 1) return {ExtractStatus::crashed, {}};
        }
        const qint64 deadline = platform::steadyms() + limits.milliseconds;
        bool timedout = false;
        const QByteArray header = slot.worker.receive(5, deadline, &timedout);
        if (header.size() < 5) {
            slot.worker.stop();
            return {timedout ? ExtractStatus::timedout : ExtractStatus::crashed, {}};
        }
        const quint32 size = extractors::lengthat(header.constData() + 1);
        const auto status = static_cast<unsigned char>(header[0]);
        if (size > limits.outputbytes || status > int(ExtractStatus::crashed)) {
            slot.worker.stop();
            return {ExtractStatus::crashed, {}};
        }
        const QByteArray text = slot.worker.receive(size, deadline, &timedout);
        if (text.size() < qsizetype(size)) {
            slot.worker.stop();
            return {timedout ? ExtractStatus::timedout : ExtractStatus::crashed, {}};
        }
        return {static_cast<ExtractStatus>(status), QString::fromUtf8(text)};
    }
};

Extractor::Extractor(int count, ExtractLimits limits, const QString& program)
    : pool_(std::make_unique<Pool>()) {
    pool_->limits = limits;
    pool_->workers = std::vector<Pool::Slot>(size_t(std::max(1, count)));
    pool_->program = !program.isEmpty()
                         ? program
                         : platform::helperprogram(QCoreApplication::applicationDirPath(),
                                                   QString::fromLatin1(extractors::programname));
    // The worker stops a tool it starts a little before the pool gives up on
    // the worker, so a slow tool costs no respawn.
    pool_->arguments = {QString::fromLatin1(extractors::workerflag),
                        QStringLiteral("--memory"),
                        QString::number(limits.memorybytes),
                        QStringLiteral("--output"),
                        QString::number(limits.outputbytes),
                        QStringLiteral("--input"),
                        QString::number(limits.inputbytes),
                        QStringLiteral("--milliseconds"),
                        QString::number(std::max(1, limits.milliseconds * 3 / 4))};
}

Extractor::~Extractor() = default;

QString Extractor::unavailable() const {
    std::lock_guard lock(pool_->mutex);
    return pool_->unavailable;
}

Extraction Extractor::extract(const QString& diskpath) {
    if (!extractable(diskpath)) return {};
    const QByteArray request = extractors::request(QFile::encodeName(diskpath));
    Pool::Slot& slot = pool_->acquire();
    Extraction result = pool_->ask(slot, request);
    pool_->release(slot);
    return result;
}

} // namespace fulltext
