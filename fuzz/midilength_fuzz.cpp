// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI length parser: any bytes give a length or nothing, never a crash;
// the metrical form of an SMPTE piece lasts exactly as long, is its own
// metrical form, and bytes that are no piece come back as they are.
#include "check.h"
#include "sound/midilength.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint64> length = platform::midilengthms(bytes);
    const QByteArray metrical = platform::midimetrical(bytes);
    if (!length) {
        FUZZ_CHECK(metrical == bytes);
        return 0;
    }
    FUZZ_CHECK(*length >= -1); // -1: too long to tell
    FUZZ_CHECK(platform::midilengthms(metrical) == length);
    FUZZ_CHECK(platform::midimetrical(metrical) == metrical);
    return 0;
}
