// SPDX-License-Identifier: GPL-3.0-or-later
#include "extractors/extractors.h"

namespace extractors {

namespace {

qint64 utf8size(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    return 3; // a lone surrogate too: UTF-8 gives it a replacement character
}

} // namespace

bool Sink::append(QStringView piece) {
    if (full_) return false;
    // Control characters (NUL of a binary file, form feeds of a tool) are
    // no text: a space each; a carriage return ends a line unless a line
    // feed follows.
    for (qsizetype i = 0; i < piece.size(); ++i) {
        QChar c = piece[i];
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t') {
            if (c == u'\r' && i + 1 < piece.size() && piece[i + 1] == u'\n') continue;
            c = c == u'\r' ? u'\n' : u' ';
        }
        // Never half a surrogate pair.
        const bool pair =
            c.isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate();
        const qint64 size = pair ? 4 : utf8size(c);
        if (size > room_) {
            full_ = true;
            return false;
        }
        room_ -= size;
        text_.append(c);
        if (pair) text_.append(piece[++i]);
    }
    return true;
}

bool Sink::brk(QChar c) {
    if (text_.isEmpty()) return !full_;
    const QChar last = text_.back();
    if (last == u'\n' || (c != u'\n' && last.isSpace())) return !full_;
    // A line break takes the place of the space before it.
    if (c == u'\n' && (last == u' ' || last == u'\t')) {
        text_.chop(1);
        room_ += 1;
    }
    return append(c);
}

} // namespace extractors
