// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wait cursor over every window of the program while a step that may
// take seconds runs on the application's thread: a load from a file server
// asks thousands of questions, each a round trip. Only while a window of the
// program is on the screen: before, there is nothing to show it over.

namespace widgets {

class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    bool m_set = false; // only with a graphical application and a window shown
};

} // namespace widgets
