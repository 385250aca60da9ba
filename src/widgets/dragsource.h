// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file drag source: offers files to other applications as a text/uri-list
// (and plain text), copy only, no drag picture.
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace widgets {

class TDropFileSource {
  public:
    QStringList Files; // catalog paths; diskpath() is applied when dragging
    // Runs the drag until the drop or the cancellation. With no files there is
    // nothing to drag and nothing starts.
    void Execute(QWidget* source);

    // Tests: see what a drag was asked to carry instead of running one.
    using Starter = std::function<void(QWidget* source, const QStringList& diskpaths)>;
    static void setstarter(Starter starter); // empty: the real drag
};

// What a drag of these files carries: a text/uri-list of their file:// URLs
// and, as plain text, the paths one per line. The caller owns the result.
QMimeData* makefiledragdata(const QStringList& diskpaths);

} // namespace widgets
