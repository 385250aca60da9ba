// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The style's own pictures (the tool bar's overflow arrow, a line edit's
// clear button, the message boxes' icons) loaded when first drawn: loading
// the first one loads every image format plugin, which the first frame does
// not need. Everything else is the application's style as it was.
namespace widgets {

// Puts the deferring style over the application's style; once.
void deferstylepictures();

} // namespace widgets
