// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eleven windows of the program, kept for the whole run; each is
// reachable through its global instance. The main window is made at start-up,
// the others at their first use (widgets/firstuse.h).

namespace app {

// Makes the main window TForm1 and readies TForm3, TForm4, TForm5, TForm6,
// TAboutBox, TForm7, TForm8, TForm9, Tform10 and TForm11 to be made when
// first used. The global lists and newfoldname start empty.
void createwindows();
// Destroys them in reverse order and clears the global instances.
void destroywindows();

// The end of the program once the main window has closed: every command has
// written what it writes before it returned, and the snapshot of the last
// load is on disk (waited for here if it is not yet). Nothing else is waited
// for: not the audio device's close, work handed to the thread pool, an
// xdg-open still running (it is left running), the desktop bus or the
// windows' own teardown; the process ends with `code` and the system frees
// the rest.
[[noreturn]] void endrun(int code);

} // namespace app
