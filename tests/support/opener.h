// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// xdg-open in its generic mode, steered to a handler that records what it was
// started with: its arguments, one per line, then its working directory.
#include "support/tempdir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    ~ScopedEnv();
    void set(const char* name, const QString& value);
    void unset(const char* name);

  private:
    void save(const char* name);
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Registers the recording handler for text/plain and directories in a
// private XDG set-up of its own for as long as it lives.
class RecordingOpener {
  public:
    RecordingOpener();
    // False when xdg-open is not installed (the test should skip).
    static bool available();
    // What the handler recorded, once it has run; empty if it never did.
    QStringList waitforrecord() const;
    void forgetrecord() const;
    static QString canonical(const QString& dir);

  private:
    QString record() const { return m_scratch.path("record.txt"); }
    TempDir m_scratch;
    ScopedEnv m_env;
};

} // namespace testing_support
