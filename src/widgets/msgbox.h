// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message boxes and the default error box, with a responder that tests install
// to answer boxes from a script.
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace widgets {

enum class BoxKind { Warning, Confirm, Error };
enum class BoxButtons { Ok, YesNo };
enum class BoxResult { Ok, Yes, No };

struct BoxRecord {
    BoxKind kind;
    BoxButtons buttons;
    QString caption;
    QString text;
};

// A modal box centred on the screen: caption "Warning" or "Confirm", one "OK"
// button or "&Yes" and "&No".
BoxResult messagebox(BoxKind kind, BoxButtons buttons, const QString& text);
inline void warning(const QString& text) {
    messagebox(BoxKind::Warning, BoxButtons::Ok, text);
}
inline bool confirm(const QString& text) {
    return messagebox(BoxKind::Confirm, BoxButtons::YesNo, text) == BoxResult::Yes;
}

// What a box shows for `text`: as plain text, a carriage return (alone or
// before a line feed) breaking the line as it does on Windows. The responder
// and the record keep the text itself.
QString boxdisplaytext(const QString& text);

// The default error box: caption the application title ("Foldarium"), error
// icon, OK, and the message with a full stop added when its last character
// comes after '.' in code order.
void showerror(const std::exception& error);
// The same, owned by `over` (shown above it) rather than the active window.
void showerror(const std::exception& error, QWidget* over);
QString errorboxtext(const QString& message);

// Tests: every box goes to the responder instead of the screen.
using BoxResponder = std::function<BoxResult(const BoxRecord&)>;
void setboxresponder(BoxResponder responder); // empty: real boxes

} // namespace widgets
