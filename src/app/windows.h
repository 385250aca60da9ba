// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eleven windows of the program, made in a fixed order at start-up and
// kept for the whole run; each is reachable through its global instance.

namespace app {

// Makes the windows in order: TForm1 (the main window), TForm3, TForm4,
// TForm5, TForm6, TAboutBox, TForm7, TForm8, TForm9, Tform10, TForm11.
// The global lists and newfoldname start empty.
void createwindows();
// Destroys them in reverse order and clears the global instances.
void destroywindows();

} // namespace app
