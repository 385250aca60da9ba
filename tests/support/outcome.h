// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an operation answered, as one text a table can hold.
#include "operations/operations.h"
#include "platform/errors.h"

#include <QString>
#include <functional>

namespace testing_support {

// "done", the refusal's text, or "error: " and the text of what it threw.
template <class Op> QString answer(Op op) {
    try {
        const operations::Outcome outcome = op();
        return outcome.done() ? QStringLiteral("done") : outcome.refusal;
    } catch (const platform::Error& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// The IOError code that `action` throws, or 0 when it does not throw.
inline int errorcode(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::IOError& e) {
        return e.code();
    }
    return 0;
}

// The error of a description holding `character` (its code `hex`), which
// Windows-1251 cannot store.
inline QString notincodepage(const QString& character, const QString& hex) {
    return QStringLiteral("Назва містить символ «%1» (U+%2), якого не можна записати в каталог "
                          "(кодування Windows-1251). Замініть або вилучіть його.")
        .arg(character, hex);
}

} // namespace testing_support
