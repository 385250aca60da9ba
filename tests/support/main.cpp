// SPDX-License-Identifier: GPL-3.0-or-later
// The test main: one QApplication for the whole binary, offscreen.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/smbclient.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's data directory of the tests' own, so that a deleted document
    // goes into a trash that is thrown away with them, never the real one.
    QTemporaryDir data;
    if (data.isValid()) qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // No test reaches for a file server by a share's name; the built-in SMB
    // client's own tests turn it on for addresses of this machine.
    platform::setsmbclientenabled(false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Foldarium"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
