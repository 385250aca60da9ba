// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/boxes.h"

#include <gtest/gtest.h>

namespace testing_support {

// The responder captures this, so the object must stay in place until its destructor takes the
// responder out.
BoxScript::BoxScript() {
    widgets::setboxresponder([this](const widgets::BoxRecord& r) { return answer(r); });
}

BoxScript::~BoxScript() {
    widgets::setboxresponder({});
    // The message is built only when the check fails, so front() isn't called on an empty queue.
    EXPECT_EQ(pending(), 0) << "expected boxes were not shown, first: "
                            << m_expected.front().text.toStdString();
}

void BoxScript::expect(widgets::BoxKind kind, const QString& text, widgets::BoxResult answer) {
    m_expected.push_back({kind, text, answer});
}

widgets::BoxResult BoxScript::answer(const widgets::BoxRecord& record) {
    m_shown.push_back(record);
    const auto fallback =
        record.buttons == widgets::BoxButtons::Ok ? widgets::BoxResult::Ok : widgets::BoxResult::No;
    // allowany() matters only once the queue is empty; until then each box is still compared with
    // the next expected one.
    if (m_expected.empty()) {
        if (!m_allowany)
            ADD_FAILURE() << "unexpected box: " << record.caption.toStdString() << ": "
                          << record.text.toStdString();
        return fallback;
    }
    const Expected e = m_expected.front();
    m_expected.pop_front();
    // These checks don't stop the test: a box that differs still uses up its entry and gets that
    // entry's answer.
    EXPECT_EQ(int(record.kind), int(e.kind)) << record.text.toStdString();
    EXPECT_EQ(record.text.toStdString(), e.text.toStdString());
    return e.answer;
}

} // namespace testing_support
