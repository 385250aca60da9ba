// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plain labels as the operation windows use them: placed at a point, sized to
// their text, never read as markup (a description is shown as typed).
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <optional>

namespace widgets {

// The windows' font (MS Sans Serif) at `points`, 96 dots per inch.
QFont formfontof(int points, bool bold = false, bool italic = false);

// No font: the window's own.
QLabel* makelabel(QWidget* parent, const QString& objectname, QPoint at,
                  const std::optional<QFont>& font = {}, const QString& text = {});

// Sets the text and lets the label grow or shrink to it, from its place.
void settext(QLabel* label, const QString& text);

} // namespace widgets
