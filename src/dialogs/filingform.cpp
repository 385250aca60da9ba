// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/filingform.h"

#include "catalog/catalogpaths.h"
#include "platform/errors.h"
#include "storage/copywatch.h"
#include "storage/paths.h"
#include "storage/snapshot.h"
#include "widgets/animate.h"
#include "widgets/copyprogress.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"
#include "widgets/treeview.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>

namespace dialogs {

namespace {

// Pictures by level, as the picker shows them: a cabinet keeps picture 0
// also when selected.
std::pair<int, int> pickerimages(int level) {
    switch (level) {
    case 1:
        return {1, 1};
    case 2:
        return {3, 4};
    default:
        return {0, 0};
    }
}

// The very bytes the main tree's load wrote hold its nodes, and unless a text
// changed on the way they read back as its texts: no walk needed, and the
// file is only compared, never kept.
bool holdsmain(const widgets::TTreeView& main, const QString& snapshotpath) {
    const std::optional<QByteArray> written = main.snapshottext();
    return written && main.snapshotisplain() && platform::snapshotholds(snapshotpath, *written);
}

// The snapshot's own nodes when the picker is to show them: the main tree's
// nodes, but some text reads back only in its changed form. Nothing when the
// main tree is shown. Raises the reader's errors.
std::optional<platform::TreeData> snapshotnodes(const widgets::TTreeView& main,
                                                const QString& snapshotpath) {
    if (holdsmain(main, snapshotpath)) return std::nullopt;
    const QByteArray bytes = platform::readsnapshotbytes(snapshotpath);
    platform::TreeData read;
    switch (platform::comparesnapshot(bytes, main.data())) {
    case platform::SnapshotMatch::Same:
        return std::nullopt; // the main tree's nodes are the snapshot's, texts and all
    case platform::SnapshotMatch::SameAsRead:
        platform::readsnapshottext(bytes, read);
        return read;
    case platform::SnapshotMatch::Different:
        // Another tree: only the reader's refusal, if any, is worth telling.
        platform::readsnapshottext(bytes, read);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void fillpicker(widgets::TTreeView& picker, const widgets::TTreeView& main,
                const QString& snapshotpath) {
    std::optional<platform::TreeData> read;
    std::exception_ptr error;
    try {
        read = snapshotnodes(main, snapshotpath);
    } catch (const platform::Error&) {
        error = std::current_exception();
    }
    picker.setimagesbylevel(pickerimages);
    if (read)
        picker.assign(std::move(*read));
    else
        picker.share(main); // nodes and index shared; an edit copies them first
    // The cabinets are the roots.
    const QAbstractItemModel& model = *picker.model();
    for (int row = 0, roots = model.rowCount(); row < roots; ++row)
        picker.setExpanded(model.index(row, 0), true);
    if (error) std::rethrow_exception(error);
}

FilingForm::FilingForm(const FilingDesign& design, QWidget* parent)
    : NodeForm(parent), m_design(design) {
    setupwindow(design.objectname, design.caption, 544, 375);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(design.panelheight);
    layout->addWidget(Panel1);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(design.labelalignment | Qt::AlignTop);
    Label1->move(design.labelat);

    Animate1 = new widgets::TAnimate(Panel1);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setGeometry(QRect(design.animateat, QSize(272, 60)));
    Animate1->setcommonavi(widgets::TAnimate::CommonAvi::CopyFile);
    Animate1->setstopframe(26);
    Animate1->setactive(true);

    Progress1 = new widgets::TCopyProgress(this);
    layout->addWidget(Progress1);

    TreeView1 = new widgets::TTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setreadonly(!design.editablepicker);
    TreeView1->setToolTip(design.pickertooltip);
    TreeView1->setAccessibleName(QStringLiteral("Папка призначення"));
    layout->addWidget(TreeView1, 1);
    connect(TreeView1, &widgets::TTreeView::Click, this,
            widgets::guarded([this] { TreeView1Click(); }));
}

void FilingForm::resizeEvent(QResizeEvent* event) {
    NodeForm::resizeEvent(event);
    // The label spans the panel, so centred text sits in the middle.
    const int x = m_design.labelat.x();
    Label1->resize(std::max(0, width() - 2 * x), Label1->sizeHint().height());
}

void FilingForm::FormActivate() {
    Label1->setText(nodetext());
    Label1->resize(std::max(0, width() - 2 * m_design.labelat.x()), Label1->sizeHint().height());
    TreeView1->setimages(maintree().images());
    fillpicker(*TreeView1, maintree(), catalog::snapshotpath(platform::programdir()));
}

void FilingForm::FormClose() {
    TreeView1->clear();
}

void FilingForm::TreeView1Click() {
    const int k = TreeView1->selected();
    if (k < 0) return;
    if (TreeView1->level(k) != 1) {
        widgets::warning(QStringLiteral("ПОМИЛКА ВИБОРУ МІСЦЯ ПРИЗНАЧЕННЯ"));
        Close();
        return;
    }
    const QString question = nodetext() + QLatin1Char('\r') + m_design.verb + QLatin1Char('\r') +
                             TreeView1->text(TreeView1->parentof(k)) + QLatin1Char('\\') +
                             TreeView1->text(k);
    if (widgets::confirm(question)) {
        operations::Outcome outcome;
        try {
            Progress1->watching(
                [&] { outcome = m_design.operation(nodedocument(), nodetext(), pathlist.at(k)); });
        } catch (const platform::CopyCancelled&) {
            // Stopped by the user, with nothing changed: nothing to tell.
        }
        keepundo(outcome);
        if (!outcome.done()) warnrefused(outcome, m_design.failure);
    }
    Close();
}

} // namespace dialogs
