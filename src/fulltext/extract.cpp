// SPDX-License-Identifier: GPL-3.0-or-later
#include "fulltext/extract.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace fulltext {

bool extractable(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("txt");
}

Extractor::Extractor(int, ExtractLimits limits) : limits_(limits) {}

Extractor::~Extractor() = default;

Extraction Extractor::extract(const QString& diskpath) {
    if (!extractable(diskpath)) return {};
    QFile file(diskpath);
    if (!file.open(QIODevice::ReadOnly)) return {ExtractStatus::damaged, {}};
    if (file.size() > limits_.inputbytes) return {ExtractStatus::toolarge, {}};
    const QByteArray bytes = file.read(limits_.outputbytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    return {ExtractStatus::ok, utf8.decode(bytes)};
}

} // namespace fulltext
