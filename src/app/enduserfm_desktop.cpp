// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the desktop: a document that cannot be opened, the
// application chooser, the file manager, and files dropped in from it.
#include "app/enduserfm.h"

#include "desktop/desktopbus.h"
#include "operations/operations.h"
#include "storage/paths.h"
#include "widgets/dispatch.h"
#include "widgets/filedrop.h"
#include "widgets/msgbox.h"
#include "widgets/treeview.h"

#include <QGuiApplication>

namespace {

// The window a desktop dialog should stand over, as the portal names it.
QString portalparent(const QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    return QStringLiteral("x11:%1").arg(quintptr(window->winId()), 0, 16);
}

} // namespace

namespace {

// A box, later, with `head` over the reason (the tree may be rebuilt by then).
std::function<void(const QString&)> saylater(const QString& head) {
    return [head](const QString& reason) {
        widgets::dispatch([&] { widgets::warning(head + QLatin1Char('\r') + reason); });
    };
}

} // namespace

std::function<void(const QString&)> TForm1::cannotopen(int i) const {
    // Named by what the user sees, its description.
    return saylater(QStringLiteral("НЕ ВДАЛОСЯ ВІДКРИТИ ДОКУМЕНТ «%1»").arg(TreeView1->text(i)));
}

void TForm1::N9Click() {
    const int i = TreeView1->selected();
    if (i < 0 || TreeView1->level(i) != 2) return;
    platform::openwith(platform::diskpath(pathlist.at(i)), portalparent(this),
                       saylater(QStringLiteral("НЕ ВДАЛОСЯ ВИБРАТИ ПРОГРАМУ ДЛЯ ДОКУМЕНТА «%1»")
                                    .arg(TreeView1->text(i))));
}

void TForm1::N10Click() {
    const int i = TreeView1->selected();
    if (i < 0 || TreeView1->level(i) != 2) return;
    platform::showinfolder(
        platform::diskpath(pathlist.at(i)),
        saylater(
            QStringLiteral("НЕ ВДАЛОСЯ ПОКАЗАТИ ДОКУМЕНТ «%1» У ТЕЦІ").arg(TreeView1->text(i))));
}

void TForm1::builddrop() {
    auto* drop =
        new widgets::TFileDropTarget(TreeView1, [this](int i) { return TreeView1->level(i) == 1; });
    drop->setObjectName(QStringLiteral("FileDrop1"));
    connect(drop, &widgets::TFileDropTarget::Dropped, this,
            widgets::guarded<int, QStringList>(
                [this](int i, const QStringList& files) { TreeView1DragDrop(i, files); }));
}

void TForm1::TreeView1DragDrop(int i, const QStringList& files) {
    if (i < 0 || i >= TreeView1->count() || TreeView1->level(i) != 1 || files.isEmpty()) return;
    const operations::Outcome outcome = operations::copyfilesin(pathlist.at(i), files);
    if (!outcome.done()) {
        widgets::warning(outcome.refusal);
        return;
    }
    // Registered at once, with the same descriptions and box as any arrival;
    // taken back as one command with the copies.
    TreeView1->select(i);
    looknew(i, outcome.undo);
}
