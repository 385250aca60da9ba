// SPDX-License-Identifier: GPL-3.0-or-later
// The test main: one QApplication for the whole binary, offscreen.
#include "app/enduserfm.h"
#include "storage/smbclient.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's data directory of the tests' own, so that a deleted document
    // goes into a trash that is thrown away with them, never the real one.
    QTemporaryDir data;
    if (data.isValid()) qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // And a cache of their own, so no full-text index lands in the real one.
    QTemporaryDir cache;
    if (cache.isValid()) qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // The window's background indexing reads every document through the file
    // layer that tests replace and count; the tests of the full-text search
    // turn it on.
    TForm1::setfulltextindexing(false);
    // No test reaches for a file server by a share's name; the built-in SMB
    // client's own tests turn it on for addresses of this machine.
    platform::setsmbclientenabled(false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Foldarium"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
