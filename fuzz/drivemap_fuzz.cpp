// SPDX-License-Identifier: GPL-3.0-or-later
// The drive map's parsers: any mapping file and mountinfo text give a map,
// never a crash; every path it resolves leads to an absolute directory, and
// a path without a drive or share is never resolved.
#include "check.h"
#include "storage/drivemap.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first half is a mapping file, the rest mountinfo and paths to resolve.
    const QByteArray file = bytes.left(bytes.size() / 2), rest = bytes.mid(bytes.size() / 2);
    platform::DriveMap map;
    map.addmappingfile(file, QStringLiteral("/home/user"));
    map.addmountinfo(rest);
    map.addgvfs(QStringLiteral("/run/user/1/gvfs"),
                QString::fromUtf8(rest).split(QLatin1Char('\n')));
    for (QString path : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const std::optional<QString> disk = map.resolve(path);
        if (platform::DriveMap::windowsroot(path).isEmpty()) FUZZ_CHECK(!disk);
        if (disk) FUZZ_CHECK(disk->startsWith(QLatin1Char('/')));
    }
    return 0;
}
