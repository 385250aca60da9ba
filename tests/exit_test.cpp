// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program: once the main window has closed, the process ends
// with what must be on disk written, and waits for nothing else: not a slow
// audio device, not work stuck on a pool thread, not an xdg-open still
// running. Each case runs in a child process of its own, which ends through
// the program's own end.
#include "app/enduserfm.h"
#include "app/windows.h"
#include "desktop/shellopen.h"
#include "platform/parallel.h"
#include "sound/mediaplayer.h"
#include "storage/paths.h"
#include "support/appfixture.h"
#include "support/child.h"
#include "support/music.h"
#include "widgets/msgbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace testing_support;

constexpr int endcode = 7;

// Blocks the thread that calls it for good: the holder that never lets go.
[[noreturn]] void hang() {
    static std::mutex mutex;
    static std::condition_variable never;
    std::unique_lock lock(mutex);
    for (;;)
        never.wait(lock);
}

// The program as it runs on the catalog in `dir`: its windows made, the
// main one shown (its activation loads the catalog and writes the snapshot).
void startprogram(const QString& dir) {
    platform::setprogramdir(dir);
    widgets::setboxresponder([](const widgets::BoxRecord& box) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(box.text));
        return widgets::BoxResult::Ok;
    });
    app::createwindows();
    Form1->show();
    QCoreApplication::processEvents();
}

// What each case leaves holding when the program ends.
void holdsoundclose() {
    qputenv("SDL_AUDIODRIVER", "dummy");
    Form1->ToolButton4->click(); // the music on: the device open, a piece sounding
    if (platform::audiodriver().isEmpty()) std::fprintf(stderr, "no audio device opened\n");
    platform::setaudioclosehook(hang);
}

void holdpool() {
    platform::later(hang);
}

void holdopener(const QString& dir) {
    qputenv("PATH", QFile::encodeName(dir + "bin:") + qgetenv("PATH"));
    platform::launchfile("a.txt", {}, dir, platform::SW_SHOW, [](platform::OpenFailure) {});
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(dir + "opener.pid") && waited.elapsed() < 20000)
        QTest::qWait(10);
}

class Exit : public AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        catalog.standard();
        dir.mkdir("midi");
        dir.write("midi/tune.wav", sinewav(60000));
        dir.write("a.txt", "x");
        // An xdg-open that stays, as one waiting for its application does.
        dir.write("bin/xdg-open", "#!/bin/sh\necho $$ > \"$PWD/opener.pid.part\" && "
                                  "mv \"$PWD/opener.pid.part\" \"$PWD/opener.pid\"\n"
                                  "exec sleep 600 >/dev/null 2>&1 </dev/null\n");
        QFile::setPermissions(dir.path("bin/xdg-open"),
                              QFile::permissions(dir.path("bin/xdg-open")) | QFile::ExeOwner);
    }
    void TearDown() override {
        if (dir.exists("opener.pid")) ::kill(dir.read("opener.pid").trimmed().toInt(), SIGKILL);
        AppFixture::TearDown();
    }
};

TEST_F(Exit, TheProcessEndsWithoutWaitingForWhatStillHolds) {
    const QString role = childrole();
    if (!role.isEmpty()) { // the child: the program, up to its end
        const QString program = childvalue(0);
        startprogram(program);
        if (role == "sound") holdsoundclose();
        if (role == "pool") holdpool();
        if (role == "opener") holdopener(program);
        app::endrun(endcode);
    }
    const char* const holders[] = {"sound", "pool", "opener"};
    for (const char* holder : holders) {
        dir.write("treelook.dat", "old\r\n");
        const ChildRun run = rerunthistest({}, holder, {dir.path()});
        EXPECT_EQ(run.exitcode, endcode) << holder << ": " << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("unexpected box")) << run.output.toStdString();
        // The load's snapshot is on disk all the same.
        EXPECT_TRUE(dir.read("treelook.dat").startsWith(crlf(QStringLiteral("Бухгалтерія\n"))))
            << holder;
    }
    // The xdg-open was neither waited for nor taken down with the program.
    ASSERT_TRUE(dir.exists("opener.pid"));
    EXPECT_EQ(::kill(dir.read("opener.pid").trimmed().toInt(), 0), 0);
}

} // namespace
