// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/smblogin.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dialogs {

// Builds a login window on the stack, runs it modally and returns what was typed, or nothing when
// it is cancelled or the user name is empty. The server is shown but cannot be edited. Storing the
// answer is left to the caller: the tick is only passed back with the credentials.
std::optional<platform::SmbCredentials> asksmbcredentials(const QString& server,
                                                          const QString& why) {
    QDialog box;
    box.setObjectName(QStringLiteral("SmbLogin"));
    box.setWindowTitle(QStringLiteral("Вхід на сервер"));
    auto* form = new QFormLayout(&box);
    // Without a reason from an earlier try the form starts straight at the server's row.
    if (!why.isEmpty()) {
        auto* said = new QLabel(why, &box);
        said->setWordWrap(true);
        form->addRow(said);
    }
    form->addRow(QStringLiteral("Сервер:"), new QLabel(server, &box));
    auto* domain = new QLineEdit(&box);
    auto* user = new QLineEdit(&box);
    auto* password = new QLineEdit(&box);
    password->setEchoMode(QLineEdit::Password);
    auto* remember = new QCheckBox(QStringLiteral("Запам'ятати"), &box);
    form->addRow(QStringLiteral("Домен:"), domain);
    form->addRow(QStringLiteral("Користувач:"), user);
    form->addRow(QStringLiteral("Пароль:"), password);
    form->addRow(remember);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Увійти"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Скасувати"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    form->addRow(buttons);
    // The typing starts at the user name, past the domain, which may stay empty.
    user->setFocus();
    // Only the user name is required: an empty domain or password is still returned, while
    // "Увійти" without a user counts as a cancel.
    if (box.exec() != QDialog::Accepted || user->text().isEmpty()) return std::nullopt;
    // The fields are read before the password's is cleared below; the other way round, c would get
    // an empty password.
    platform::SmbCredentials c{domain->text(), user->text(), password->text(),
                               remember->isChecked()};
    password->clear(); // not left in the widget's memory longer than needed
    return c;
}

} // namespace dialogs
