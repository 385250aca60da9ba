// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/modal.h"

#include "widgets/form.h"

#include <QApplication>

namespace testing_support {

// Answers modal windows from zero-interval timers, which tick inside the event loop that runs
// while the window's caller is blocked: WhenModal polls for as long as it lives, onmodalwidget
// acts once.
WhenModal::WhenModal(widgets::Form* window, std::function<void()> act) {
    m_timer = new QTimer(window);
    m_timer->setInterval(0);
    QObject::connect(m_timer, &QTimer::timeout, window, [this, window, act] {
        // The act may spin an event loop (a message box): do not re-enter.
        if (m_inside || !window->ismodal() || !window->isVisible()) return;
        m_inside = true;
        ++m_times;
        act();
        m_inside = false;
    });
    m_timer->start();
}

WhenModal::~WhenModal() {
    // The window owns the timer, so the pointer is null if the window went first. Otherwise the
    // timer must go here, because its slot uses this object.
    if (m_timer) delete m_timer;
}

CloseWhenModal::CloseWhenModal(widgets::Form* window)
    : WhenModal(window, [window] { window->Close(); }) {}

void onmodalwidget(QObject* context, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

} // namespace testing_support
