// SPDX-License-Identifier: GPL-3.0-or-later
#include "extractors/extractors.h"

namespace extractors {

namespace {

qint64 utf8size(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return 1;
    if (u < 0x800 || QChar::isSurrogate(u)) return 2; // a pair is four
    return 3;
}

} // namespace

bool Sink::append(QStringView piece) {
    if (full_) return false;
    qsizetype fits = 0;
    for (const QChar c : piece) {
        const qint64 size = utf8size(c);
        if (size > room_) break;
        room_ -= size;
        ++fits;
    }
    // Never half a surrogate pair.
    if (fits > 0 && fits < piece.size() && piece[fits - 1].isHighSurrogate()) {
        --fits;
        room_ += 2;
    }
    text_.append(piece.first(fits));
    if (fits < piece.size()) full_ = true;
    return !full_;
}

bool Sink::brk(QChar c) {
    if (text_.isEmpty()) return !full_;
    const QChar last = text_.back();
    if (last == u'\n' || (c != u'\n' && last.isSpace())) return !full_;
    if (c == u'\n' && (last == u' ' || last == u'\t')) text_.chop(1), room_ += 1;
    return append(c);
}

} // namespace extractors
