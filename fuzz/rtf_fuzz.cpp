// SPDX-License-Identifier: GPL-3.0-or-later
// Our RTF reader: any input ends, within the sink's size, with no more
// characters than the input has bytes (every character the reader gives
// consumes at least one), and a cut sink holds a prefix of the uncut text.
#include "check.h"
#include "extractors/extractors.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray("{\\rtf1 ") + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    extractors::Sink whole(1 << 24);
    extractors::rtftext(bytes, whole);
    FUZZ_CHECK(whole.text().size() <= bytes.size());
    extractors::Sink cut(64);
    extractors::rtftext(bytes, cut);
    FUZZ_CHECK(cut.text().toUtf8().size() <= 64);
    FUZZ_CHECK(whole.text().startsWith(cut.text()));
    return 0;
}
