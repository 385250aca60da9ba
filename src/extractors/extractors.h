// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The format readers the worker runs, one per kind of document; each gives
// the document's text, or why there is none.
#include "extractors/kinds.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace extractors {

struct Limits {
    int milliseconds = 20000; // for a tool the worker starts
    qint64 outputbytes = 8LL << 20;
    qint64 inputbytes = 512LL << 20;
};

struct Result {
    Status status = Status::unsupported;
    QString text;
};

// The text as it grows, cut at `outputbytes` of UTF-8 on a character's edge.
class Sink {
  public:
    explicit Sink(qint64 outputbytes) : room_(outputbytes) {}
    // False once the text is full: the reader may stop.
    bool append(QStringView piece);
    bool append(QChar c) { return append(QStringView(&c, 1)); }
    // A line or word break, never two in a row nor at the start.
    bool brk(QChar c = u'\n');
    bool full() const { return full_; }
    QString take() { return std::move(text_); }
    const QString& text() const { return text_; }

  private:
    QString text_;
    qint64 room_;
    bool full_ = false;
};

// Reads `path` by its kind.
Result extractfile(const QString& path, const Limits& limits);

// Plain text: UTF-8 (with or without its mark), UTF-16 with its mark,
// Windows-1251 or KOI8-U.
enum class Encoding { utf8, utf16le, utf16be, cp1251, koi8u };
Encoding detectencoding(QByteArrayView sample);
QString decodetext(QByteArrayView bytes, Encoding encoding);
QString koi8u(QByteArrayView bytes);
Result textfile(const QString& path, const Limits& limits);

// RTF, by our own reader: the body's text with \uN and \'hh characters in the
// document's or font's code page; pictures, objects and tables of fonts,
// colours and styles are left out.
void rtftext(QByteArrayView bytes, Sink& sink);
Result rtffile(const QString& path, const Limits& limits);

Result pdffile(const QString& path, const Limits& limits);
Result officefile(const QString& path, const Limits& limits);
// Office Open XML or OpenDocument part: its text, paragraphs on lines.
// False when the XML is broken before its end.
bool xmltext(QByteArrayView xml, Sink& sink);
Result legacyfile(const QString& path, const Limits& limits);

} // namespace extractors
