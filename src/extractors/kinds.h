// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the extraction worker reads and how it answers: shared by the worker
// and the program that asks it, header only, so the program links none of
// the format libraries.
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

namespace extractors {

enum class Kind { none, text, rtf, pdf, office, legacy };

inline Kind kindof(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"txt" || suffix == u"text" || suffix == u"csv") return Kind::text;
    if (suffix == u"rtf") return Kind::rtf;
    if (suffix == u"pdf") return Kind::pdf;
    if (suffix == u"docx" || suffix == u"xlsx" || suffix == u"pptx" || suffix == u"odt" ||
        suffix == u"ods" || suffix == u"odp")
        return Kind::office;
    if (suffix == u"doc" || suffix == u"xls") return Kind::legacy;
    return Kind::none;
}

// In the order of fulltext::ExtractStatus, whose numbers go over the socket.
enum class Status : unsigned char {
    ok,
    unsupported,
    damaged,
    encrypted,
    timedout,
    toolarge,
    crashed
};

// A request: the path's length (4 bytes, little-endian) and the path in the
// file system's encoding. An answer: the status (1 byte), the text's length
// (4 bytes) and the text in UTF-8.
inline QByteArray request(const QByteArray& path) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(path.size()), bytes.data());
    return bytes + path;
}
inline QByteArray answer(Status status, const QByteArray& utf8) {
    QByteArray bytes(5, '\0');
    bytes[0] = char(status);
    qToLittleEndian<quint32>(quint32(utf8.size()), bytes.data() + 1);
    return bytes + utf8;
}
inline quint32 lengthat(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

// The worker's arguments beside the limits.
inline constexpr char workerflag[] = "--worker";
inline constexpr char programname[] = "foldarium-extract";

} // namespace extractors
