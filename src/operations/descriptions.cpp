// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/descriptions.h"

#include "platform/cp1251.h"
#include "platform/errors.h"

#include <QList>

namespace operations {

// Walks the description by whole characters and throws at the first one Windows-1251 cannot
// encode; an empty description passes.
void checkdescription(const QString& description) {
    for (qsizetype i = 0; i < description.size();) {
        // One character, a pair of surrogates being one.
        const qsizetype length =
            description.at(i).isHighSurrogate() && i + 1 < description.size() ? 2 : 1;
        const QString character = description.mid(i, length);
        i += length;
        if (platform::cp1251::encodable(character)) continue;
        const char32_t code = character.toUcs4().value(0);
        // The code is padded to at least four hex digits: Greek alpha gives 3b1, then 3B1, then
        // U+03B1, while a five-digit code such as U+1F600 stays whole.
        throw platform::Error(
            QStringLiteral("Назва містить символ «%1» (U+%2), якого не можна записати в "
                           "каталог (кодування Windows-1251). Замініть або вилучіть його.")
                .arg(character, QString::number(uint(code), 16).toUpper().rightJustified(4, '0')));
    }
}

} // namespace operations
