// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture drawn from an SVG file at whatever size it is asked for, by Qt's
// SVG renderer itself: QIcon would first load an icon engine plugin for SVG,
// and with it every image format plugin, before the first frame.
#include <QIcon>
#include <QString>

namespace widgets {

// The SVG at `path` (a resource or a file), read when first drawn; the
// disabled and selected looks are the style's, as for any other picture.
QIcon svgicon(const QString& path);

} // namespace widgets
