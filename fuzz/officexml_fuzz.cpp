// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an Office Open XML or OpenDocument part: any XML, well formed
// or not, ends within the sink's size, and a cut sink holds a prefix of the
// uncut text.
#include "check.h"
#include "extractors/extractors.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    extractors::Sink whole(1 << 24);
    const bool complete = extractors::xmltext(bytes, whole);
    extractors::Sink cut(64);
    const bool cutcomplete = extractors::xmltext(bytes, cut);
    FUZZ_CHECK(cut.text().toUtf8().size() <= 64);
    FUZZ_CHECK(whole.text().startsWith(cut.text()));
    // Broken XML is broken however much of its text is wanted.
    if (!cut.full()) FUZZ_CHECK(complete == cutcomplete);
    return 0;
}
