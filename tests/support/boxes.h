#pragma once
// Answers message boxes from a script and records them; a box the script does
// not expect fails the test.
#include "platform/msgbox.h"

#include <QString>
#include <deque>
#include <vector>

namespace testing_support {

class BoxScript {
  public:
    BoxScript();
    ~BoxScript();
    // The next box must have this kind and text; it is answered with `answer`.
    void expect(platform::BoxKind kind, const QString& text,
                platform::BoxResult answer = platform::BoxResult::Ok);
    // Any further boxes are answered Ok/No and recorded, without failing.
    void allowany(bool allow = true) { m_allowany = allow; }
    const std::vector<platform::BoxRecord>& shown() const { return m_shown; }
    // Expected boxes that were never shown.
    int pending() const { return int(m_expected.size()); }

  private:
    struct Expected {
        platform::BoxKind kind;
        QString text;
        platform::BoxResult answer;
    };
    platform::BoxResult answer(const platform::BoxRecord& record);
    std::deque<Expected> m_expected;
    std::vector<platform::BoxRecord> m_shown;
    bool m_allowany = false;
};

} // namespace testing_support
