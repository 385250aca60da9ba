#include "support/boxes.h"

#include <gtest/gtest.h>

namespace testing_support {

BoxScript::BoxScript() {
    platform::setboxresponder([this](const platform::BoxRecord& r) { return answer(r); });
}

BoxScript::~BoxScript() {
    platform::setboxresponder({});
    EXPECT_EQ(pending(), 0) << "expected boxes were not shown, first: "
                            << m_expected.front().text.toStdString();
}

void BoxScript::expect(platform::BoxKind kind, const QString& text, platform::BoxResult answer) {
    m_expected.push_back({kind, text, answer});
}

platform::BoxResult BoxScript::answer(const platform::BoxRecord& record) {
    m_shown.push_back(record);
    const auto fallback = record.buttons == platform::BoxButtons::Ok ? platform::BoxResult::Ok
                                                                     : platform::BoxResult::No;
    if (m_expected.empty()) {
        if (!m_allowany)
            ADD_FAILURE() << "unexpected box: " << record.caption.toStdString() << ": "
                          << record.text.toStdString();
        return fallback;
    }
    const Expected e = m_expected.front();
    m_expected.pop_front();
    EXPECT_EQ(int(record.kind), int(e.kind)) << record.text.toStdString();
    EXPECT_EQ(record.text.toStdString(), e.text.toStdString());
    return e.answer;
}

} // namespace testing_support
