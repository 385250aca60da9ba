// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/opener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace testing_support {

// Makes xdg-open start a shell script that writes down how it was called, by laying out a private
// XDG tree in a temporary directory and pointing the environment at it. ScopedEnv notes each
// variable's old value before changing it and restores them last to first, so a variable set twice
// ends with its first value. A test starts the opener, then reads the result with waitforrecord;
// forgetrecord must come before another run, or the old record would be taken for the new one.
ScopedEnv::~ScopedEnv() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnv::set(const char* name, const QString& value) {
    save(name);
    qputenv(name, QFile::encodeName(value));
}

void ScopedEnv::unset(const char* name) {
    save(name);
    qunsetenv(name);
}

void ScopedEnv::save(const char* name) {
    std::optional<QByteArray> old;
    // An unset variable stays apart from an empty one, so the destructor can unset it again.
    if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
    m_saved.emplace_back(QByteArray(name), old);
}

bool RecordingOpener::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

RecordingOpener::RecordingOpener() {
    const TempDir& tmp = m_scratch;
    // m_env is declared after m_scratch and so destroyed before it: the variables are restored
    // before the directory they point to is removed.
    auto& env = m_env;
    const QString data = tmp.path("xdg/data/");
    const QString config = tmp.path("xdg/config/");
    const QString system = tmp.path("xdg/system/");
    tmp.mkdir("xdg/empty");
    tmp.mkdir("xdg/system");
    // Only the machine's MIME database, none of its applications, so that
    // detecting text/plain works whichever detector xdg-mime picks.
    if (QFileInfo::exists(QStringLiteral("/usr/share/mime")))
        QFile::link(QStringLiteral("/usr/share/mime"), system + "mime");

    const QString script = tmp.path("record.sh");
    // The script writes a .part file and renames it when complete, because waitforrecord takes the
    // mere existence of the record as the sign that it is whole.
    tmp.write("record.sh", "#!/bin/sh\n"
                           "out='" +
                               QFile::encodeName(record()) +
                               "'\n"
                               "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd -P; } "
                               "> \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    tmp.write("xdg/data/applications/foldarium-record.desktop",
              "[Desktop Entry]\nType=Application\nName=Record\nExec=" + QFile::encodeName(script) +
                  " %f\n");
    tmp.write("xdg/config/mimeapps.list",
              "[Default Applications]\ntext/plain=foldarium-record.desktop\n"
              "inode/directory=foldarium-record.desktop\n");

    env.set("XDG_DATA_HOME", data);
    env.set("XDG_CONFIG_HOME", config);
    env.set("XDG_DATA_DIRS", system);
    env.set("XDG_CONFIG_DIRS", tmp.path("xdg/empty"));
    env.set("HOME", tmp.path("xdg/empty"));
    // Our own, so no flatpak-info of the machine's session is seen.
    tmp.mkdir("xdg/runtime");
    QFile::setPermissions(tmp.path("xdg/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.set("XDG_RUNTIME_DIR", tmp.path("xdg/runtime"));
    env.set("DISPLAY", QStringLiteral(":97")); // the associations are used only with a display
    // xdg-open tells the desktop from variables such as these; without them it falls back to its
    // generic mode, which uses the associations written above.
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP",
          "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "XDG_MENU_PREFIX"})
        env.unset(name);
}

QStringList RecordingOpener::waitforrecord() const {
    QElapsedTimer clock;
    clock.start();
    // Gives up after 20 seconds; the open below then fails and the list is empty.
    while (!QFileInfo::exists(record()) && clock.elapsed() < 20000)
        QTest::qWait(20);
    QFile f(record());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QFile::decodeName(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves one empty piece after the split. Only that one goes, so an empty
    // argument keeps its line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void RecordingOpener::forgetrecord() const {
    QFile::remove(record());
}

QString RecordingOpener::canonical(const QString& dir) {
    // Resolves symbolic links as the script's pwd -P does, so the two can be compared; a directory
    // that does not exist gives an empty string.
    return QFileInfo(dir).canonicalFilePath();
}

} // namespace testing_support
