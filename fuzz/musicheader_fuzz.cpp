// SPDX-License-Identifier: GPL-3.0-or-later
// The music header check: any bytes give a verdict, never a crash or a read
// outside them; what it does not check (MIDI, no music) always passes, and
// the verdict depends on the bytes alone.
#include "check.h"
#include "sound/musicheader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so ASan sees any read past them.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::MusicFormat format = platform::musicformat(bytes);
    const QString fault = platform::musicheaderfault(format, bytes);
    if (format == platform::MusicFormat::None || format == platform::MusicFormat::Midi)
        FUZZ_CHECK(fault.isEmpty());
    FUZZ_CHECK(platform::musicheaderfault(format, bytes) == fault);
    return 0;
}
