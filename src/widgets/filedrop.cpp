// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/filedrop.h"

#include "widgets/treeview.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace widgets {

TFileDropTarget::TFileDropTarget(TTreeView* tree, std::function<bool(int)> accepts)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_accepts(std::move(accepts)) {
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setAutoExpandDelay(600);
    tree->viewport()->installEventFilter(this);
}

QStringList droppedpaths(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    return paths;
}

bool TFileDropTarget::carriesfiles(const QDropEvent* event) {
    // From another application only: our own drag carries a catalog document.
    return event->source() == nullptr && event->mimeData()->hasUrls() &&
           (event->possibleActions() & Qt::CopyAction);
}

int TFileDropTarget::target(const QDropEvent* event) const {
    return m_tree->indexof(m_tree->indexAt(event->position().toPoint()));
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    // Compared, never asked: the filter also sees the events of the tree's
    // own destruction, when the tree is no longer a whole object.
    if (watched != m_viewport) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!carriesfiles(enter)) return false; // the tree's own handling refuses it
        enter->setDropAction(Qt::CopyAction);
        enter->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (!carriesfiles(move)) return false;
        const int i = target(move);
        if (i >= 0 && m_accepts(i)) {
            move->setDropAction(Qt::CopyAction);
            move->accept();
            return true;
        }
        // The tree itself refuses the drop here and opens a collapsed node
        // the pointer rests on.
        return false;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!carriesfiles(drop)) return false;
        const int i = target(drop);
        if (i < 0 || !m_accepts(i)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the drop has ended: the other application is not kept
        // waiting while the files are copied and the boxes are answered.
        QMetaObject::invokeMethod(
            this, [this, i, paths = droppedpaths(drop->mimeData())] { emit Dropped(i, paths); },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

} // namespace widgets
