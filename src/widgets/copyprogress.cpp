// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/copyprogress.h"

#include "storage/copywatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace widgets {

namespace {
// The bar counts in thousandths: a byte count does not fit its int.
constexpr int barsteps = 1000;
} // namespace

TCopyProgress::TCopyProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CopyProgress1"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, barsteps);
    ProgressBar1->setTextVisible(true);
    row->addWidget(ProgressBar1, 1);
    CancelButton1 = new QPushButton(QStringLiteral("Скасувати"), this);
    CancelButton1->setObjectName(QStringLiteral("CancelButton1"));
    CancelButton1->setFocusPolicy(Qt::NoFocus); // Escape stops it from anywhere
    row->addWidget(CancelButton1);
    connect(CancelButton1, &QPushButton::clicked, this, [this] {
        if (m_watch) m_watch->cancel();
    });
    // An explicit hide keeps the row out of sight when its parent window is shown; showprogress()
    // brings it up at the first report.
    hide();
}

QString TCopyProgress::bytestext(qint64 done, qint64 total) {
    const QLocale ukrainian(QLocale::Ukrainian, QLocale::Ukraine);
    auto megabytes = [&](qint64 bytes) {
        // Dividing by 1 << 20 gives binary megabytes: 13107200 bytes read as "12,5 МБ".
        return ukrainian.toString(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" МБ");
    };
    return megabytes(done) + QStringLiteral(" з ") + megabytes(total);
}

void TCopyProgress::showprogress(qint64 done, qint64 total) {
    // Multiplied before dividing, as integer division would otherwise drop the fraction: 50 of 200
    // bytes gives 50 * 1000 / 200 = 250. A total of zero leaves the bar at 0.
    ProgressBar1->setValue(total > 0 ? int(done * barsteps / total) : 0);
    ProgressBar1->setFormat(bytestext(done, total));
    if (!isVisible()) QWidget::show();
}

void TCopyProgress::watching(const std::function<void()>& work) {
    platform::CopyWatch watch([this](qint64 done, qint64 total) { showprogress(done, total); });
    m_watch = &watch;
    qApp->installEventFilter(this);
    // Declared after `watch`, so it runs first on return or throw: m_watch is null before the
    // object it points to is destroyed.
    const auto after = qScopeGuard([this] {
        qApp->removeEventFilter(this);
        m_watch = nullptr;
        hide();
    });
    work();
}

// Installed on the application, so it sees the events of other windows too; returning true keeps
// an event from its receiver.
bool TCopyProgress::eventFilter(QObject* watched, QEvent* event) {
    if (!m_watch) return false;
    if (event->type() == QEvent::Close && watched == window()) {
        event->ignore(); // the window stays until the copy has stopped
        m_watch->cancel();
        return true;
    }
    // A Shortcut event is not a QInputEvent, so without its own test shortcuts would still fire
    // during the copy.
    const bool input = event->isInputEvent() || event->type() == QEvent::Shortcut;
    // Events reach a widget through its window first: those go on.
    if (!input || !watched->isWidgetType()) return false;
    if (watched == CancelButton1) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_watch->cancel();
    // Escape ends here as well, so it cancels the copy without also reaching the focused widget.
    return true;
}

} // namespace widgets
