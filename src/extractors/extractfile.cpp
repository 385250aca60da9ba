// SPDX-License-Identifier: GPL-3.0-or-later
#include "extractors/extractors.h"

namespace extractors {

// Picks the reader by the file's kind, after refusing what no reader should open. A missing path
// gives damaged, a directory unsupported, and a file above inputbytes toolarge; one of exactly
// that size is still read.
Result extractfile(const QString& path, const Limits& limits) {
    const QFileInfo info(path);
    if (!info.isFile()) return {info.exists() ? Status::unsupported : Status::damaged, {}};
    if (info.size() > limits.inputbytes) return {Status::toolarge, {}};
    switch (kindof(path)) {
    case Kind::text:
        return textfile(path, limits);
    case Kind::rtf:
        return rtffile(path, limits);
    case Kind::pdf:
        return pdffile(path, limits);
    case Kind::office:
        return officefile(path, limits);
    case Kind::legacy:
        return legacyfile(path, limits);
    case Kind::none:
        break;
    }
    return {Status::unsupported, {}};
}

} // namespace extractors
