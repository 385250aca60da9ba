// SPDX-License-Identifier: GPL-3.0-or-later
// The background music: the music button and the watch of the playing piece.
#include "app/enduserfm.h"

#include "catalog/catalogpaths.h"
#include "platform/datetime.h"
#include "storage/paths.h"
#include "widgets/msgbox.h"

#include <QTimer>
#include <QToolButton>

void TForm1::ToolButton4Click() {
    if (FileListBox2.Count() == 0) {
        widgets::warning(QStringLiteral("Відсутні записи для відтворення"));
        return;
    }
    m_random.seed(unsigned(platform::now().time().msecsSinceStartOfDay()));
    if (Timer1->isActive()) {
        musicoff();
        return;
    }
    ToolButton4->setToolTip(QStringLiteral("Стоп"));
    Timer1->start();
    playrandompiece();
}

void TForm1::Timer1Timer() {
    // Still playing; the player does not rewind, so an ended piece stays at its length.
    if (MediaPlayer1.Position() != MediaPlayer1.Length()) return;
    playrandompiece();
}

void TForm1::playrandompiece() {
    std::uniform_int_distribution<int> pick(0, FileListBox2.Count() - 1);
    MediaPlayer1.SetFileName(catalog::musicdir(platform::programdir()) +
                             FileListBox2.Items().at(pick(m_random)));
    try {
        MediaPlayer1.Open();
        MediaPlayer1.Play();
    } catch (...) {
        // Shown once by the error box; the music is off, as the button then says.
        musicoff();
        throw;
    }
}

void TForm1::musicoff() {
    MediaPlayer1.Close();
    Timer1->stop();
    // The first letter is the Latin C.
    ToolButton4->setToolTip(QStringLiteral("Cтарт"));
}
