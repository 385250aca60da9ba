// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Office documents made from a text, for the extraction tests and the
// full-text benchmarks: every kind the extractors read, written by the same
// libraries an office's programs would leave behind (a zip of XML parts, Qt's
// PDF writer), and a corpus of them made once and kept between runs.
#include <QList>
#include <QString>
#include <QtGlobal>

namespace corpus {

// About `bytes` of UTF-8 Ukrainian office prose, the same for the same seed.
QString ukrainian(quint32 seed, qsizetype bytes);
// A word found in document `n` of a corpus and in no other.
QString markerof(int n);

enum class Encoding { utf8, cp1251, koi8u };
// Each returns false when the file could not be written; paragraphs are the
// text's lines.
bool writetext(const QString& path, const QString& text, Encoding encoding = Encoding::utf8);
bool writertf(const QString& path, const QString& text);
// .docx, .xlsx, .pptx, .odt, .ods or .odp by the path's suffix.
bool writeoffice(const QString& path, const QString& text);
bool writepdf(const QString& path, const QString& text);
// Excel 97 workbooks, one a pair, by Debian's python3-xlwt (one run for all):
// the format has no writer in our libraries.
bool writexls(const QList<QPair<QString, QString>>& pathsandtexts);

struct Document {
    QString path;
    QString marker;
};
// `count` documents with about 20 KB of text each, the five kinds in turn
// (PDF, .docx, .odt, .xls, then .txt and .rtf by turns), in a directory under
// the temporary one that is made once for each count and kept.
QList<Document> documents(int count);

} // namespace corpus
