// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/msgbox.h"

#include "platform/errors.h"
#include "widgets/form.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace widgets {

namespace {

// Builds each box as a BoxRecord and either hands it to the installed responder or shows it as a
// modal QMessageBox. messagebox() and showerror() both go through present(), which makes that
// choice. The responder is one function-local static, made on first use and shared by all callers
// until setboxresponder() replaces it. Line breaks are converted just before display, so the
// record carries the text as it was passed.
BoxResponder& responder() {
    static BoxResponder r;
    return r;
}

QString captionof(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QStringLiteral("Warning");
    case BoxKind::Confirm:
        return QStringLiteral("Confirm");
    case BoxKind::Error:
        break;
    }
    const QString title = QApplication::applicationName();
    return title.isEmpty() ? QStringLiteral("Foldarium") : title;
}

// Centred on the screen, not on the window it belongs to; placed before it is
// mapped, once its size is settled, so it never jumps.
class ScreenCentredBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    // The base handler runs first because the size is read after it. The frame margins are added
    // to that size, so the box is centred by its outer edges: 300 by 120 with margins of 1, 30, 1
    // and 1 counts as 302 by 151.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QMargins frame = windowframe(this);
        centrewindow(this, size().grownBy(frame), frame);
    }
};

BoxResult showbox(const BoxRecord& record, QWidget* owner) {
    ScreenCentredBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(record.caption);
    // Plain text: a description such as "<b>" is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(boxdisplaytext(record.text));
    box.setIcon(record.kind == BoxKind::Warning   ? QMessageBox::Warning
                : record.kind == BoxKind::Confirm ? QMessageBox::Question
                                                  : QMessageBox::Critical);
    // Stays null for an OK box, which returns before the comparison at the end.
    QPushButton* yes = nullptr;
    if (record.buttons == BoxButtons::YesNo) {
        yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // Escape or closing the window answers No, while Enter takes the default, Yes.
        box.setEscapeButton(no);
    } else {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    if (record.buttons == BoxButtons::Ok) return BoxResult::Ok;
    return box.clickedButton() == yes ? BoxResult::Yes : BoxResult::No;
}

BoxResult present(BoxKind kind, BoxButtons buttons, const QString& text, QWidget* owner) {
    const BoxRecord record{kind, buttons, captionof(kind), text};
    // An empty std::function tests false, and the real box is shown.
    if (responder()) return responder()(record);
    return showbox(record, owner);
}

} // namespace

BoxResult messagebox(BoxKind kind, BoxButtons buttons, const QString& text) {
    return present(kind, buttons, text, nullptr);
}

QString boxdisplaytext(const QString& text) {
    QString shown = text;
    // The pair goes first: "a\r\nb" becomes one break. Replacing the lone carriage return first
    // would turn it into two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString errorboxtext(const QString& message) {
    // The comparison is by character code, where '.' is 46. "Disk full" ends in 'l' (108) and gets
    // a stop; "Failed (5)" ends in ')' (41) and stays as it is, as does a text already ending in a
    // stop.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void showerror(const std::exception& error) {
    showerror(error, nullptr);
}

void showerror(const std::exception& error, QWidget* over) {
    // The pointer form of the cast yields null for other exceptions instead of throwing; their
    // what() is then read as UTF-8.
    const auto* own = dynamic_cast<const platform::Error*>(&error);
    const QString message = own ? own->message() : QString::fromUtf8(error.what());
    present(BoxKind::Error, BoxButtons::Ok, errorboxtext(message), over);
}

void setboxresponder(BoxResponder r) {
    responder() = std::move(r);
}

} // namespace widgets
