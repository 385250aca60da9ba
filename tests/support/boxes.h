// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers message boxes from a script and records them; a box the script does
// not expect fails the test.
#include "widgets/msgbox.h"

#include <QString>
#include <deque>
#include <vector>

namespace testing_support {

class BoxScript {
  public:
    BoxScript();
    ~BoxScript();
    // The next box must have this kind and text; it is answered with `answer`.
    void expect(widgets::BoxKind kind, const QString& text,
                widgets::BoxResult answer = widgets::BoxResult::Ok);
    // Any further boxes are answered Ok/No and recorded, without failing.
    void allowany(bool allow = true) { m_allowany = allow; }
    const std::vector<widgets::BoxRecord>& shown() const { return m_shown; }
    // Expected boxes that were never shown.
    int pending() const { return int(m_expected.size()); }

  private:
    struct Expected {
        widgets::BoxKind kind;
        QString text;
        widgets::BoxResult answer;
    };
    widgets::BoxResult answer(const widgets::BoxRecord& record);
    std::deque<Expected> m_expected;
    std::vector<widgets::BoxRecord> m_shown;
    bool m_allowany = false;
};

} // namespace testing_support
