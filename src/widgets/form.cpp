#include "widgets/form.h"

#include "widgets/dispatch.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace widgets {

QFont formfont() {
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(formfont());
}

Form::~Form() = default;

void Form::ShowModal() {
    if (m_loop) return;
    QEventLoop loop;
    m_loop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    setWindowModality(Qt::NonModal);
}

void Form::setoutersize(int width, int height) {
    m_outer = QSize(width, height);
    // The frame is known only once the window is shown; showEvent corrects.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const int dw = isVisible() ? frame.width() - inner.width() : 0;
    const int dh = isVisible() ? frame.height() - inner.height() : 0;
    resize(width - dw, height - dh);
}

void Form::centreonscreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void Form::setupwindow(const QString& objectname, const QString& caption, int width, int height) {
    setObjectName(objectname);
    setWindowTitle(caption);
    setoutersize(width, height);
    centreonscreen();
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_outer.isValid() && frameGeometry().size() != m_outer && !isMaximized() &&
        !isFullScreen()) {
        const QSize want = m_outer;
        setoutersize(want.width(), want.height());
        m_outer = QSize();
    }
    if (!event->spontaneous()) dispatch([this] { FormActivate(); });
}

void Form::closeEvent(QCloseEvent* event) {
    if (!dispatch([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_loop) m_loop->quit();
}

} // namespace widgets
