// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress of a long copy under a window's animation: a bar with the
// bytes copied and the bytes in all, and a "Скасувати" button that stops it.
// Hidden but while a large copy runs, so a short one changes nothing in the
// window's look.
#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;

namespace platform {
class CopyWatch;
}

namespace widgets {

class TCopyProgress : public QWidget {
    Q_OBJECT
  public:
    explicit TCopyProgress(QWidget* parent = nullptr);

    // Runs `work`; a large copy it makes shows here while it runs. Until
    // `work` returns, user input reaches nothing in the program but the
    // button; the button, Escape or closing the window stops the copy, which
    // then throws platform::CopyCancelled out of here with nothing left
    // behind. Hidden again afterwards, whatever `work` throws.
    void watching(const std::function<void()>& work);

    // "12,5 МБ з 200,0 МБ".
    static QString bytestext(qint64 done, qint64 total);

    QProgressBar* ProgressBar1;
    QPushButton* CancelButton1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showprogress(qint64 done, qint64 total);
    platform::CopyWatch* m_watch = nullptr;
};

} // namespace widgets
