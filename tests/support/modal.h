// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers modal windows from a timer parented to the window, never by sleeping.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace widgets {
class Form;
}

namespace testing_support {

// While alive, runs `act` once each time `window` is shown modally (the
// window's ShowModal loop is running), then lets it be. The act closes it.
class WhenModal {
  public:
    WhenModal(widgets::Form* window, std::function<void()> act);
    ~WhenModal();
    int times() const { return m_times; }

  private:
    QPointer<QTimer> m_timer;
    int m_times = 0;
    bool m_inside = false;
};

// Closes `window` each time it is shown modally.
class CloseWhenModal : public WhenModal {
  public:
    explicit CloseWhenModal(widgets::Form* window);
};

// Runs `act` at the first tick of the event loop while a modal widget (a
// QDialog such as the font dialog) is active; `act` gets that widget.
void onmodalwidget(QObject* context, std::function<void(QWidget*)> act);

} // namespace testing_support
