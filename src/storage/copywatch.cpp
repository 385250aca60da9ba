// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/copywatch.h"

#include <utility>

namespace platform {

namespace {
// Only the application's thread installs or reads it.
CopyWatch* inforce = nullptr;
} // namespace

CopyWatch::CopyWatch(Report report) : m_report(std::move(report)), m_previous(inforce) {
    inforce = this;
}

CopyWatch::~CopyWatch() {
    inforce = m_previous;
}

CopyWatch* CopyWatch::current() {
    return inforce;
}

void CopyWatch::report(qint64 total) {
    if (m_report) m_report(std::min(m_done.load(), total), total);
}

CopyCancelled::CopyCancelled() : Error(QStringLiteral("Копіювання скасовано")) {}

} // namespace platform
