#pragma once
// The file drag source: offers files to other applications as a text/uri-list
// (and plain text), copy only, no drag picture.
#include <QStringList>
#include <functional>

class QWidget;

namespace platform {

class TDropFileSource {
public:
    QStringList Files; // catalog paths; diskpath() is applied when dragging
    // Runs the drag until the drop or the cancellation.
    void Execute(QWidget* source);

    // Tests: see what a drag was asked to carry instead of running one.
    using Starter = std::function<void(QWidget* source, const QStringList& diskpaths)>;
    static void setstarter(Starter starter); // empty: the real drag
};

} // namespace platform
