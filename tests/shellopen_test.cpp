#include "platform/shellopen.h"

#include "platform/paths.h"
#include "support/boxes.h"
#include "support/tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace platform;
using testing_support::TempDir;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char* name, const QString& value) {
        save(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

  private:
    void save(const char* name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
        m_saved.emplace_back(QByteArray(name), old);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// xdg-open in its generic mode, steered to a handler that records what it was
// started with: its arguments, one per line, then its working directory.
class ShellOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            GTEST_SKIP() << "xdg-open is not installed (Debian package xdg-utils)";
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
        tmp.write("record.sh", "#!/bin/sh\n"
                               "out='" +
                                   QFile::encodeName(record()) +
                                   "'\n"
                                   "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd -P; } "
                                   "> \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        tmp.write("xdg/data/applications/foldarium-record.desktop",
                  "[Desktop Entry]\nType=Application\nName=Record\nExec=" +
                      QFile::encodeName(script) + " %f\n");
        tmp.write("xdg/config/mimeapps.list",
                  "[Default Applications]\ntext/plain=foldarium-record.desktop\n");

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
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
              "DESKTOP", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "BROWSER",
              "XDG_MENU_PREFIX"})
            env.unset(name);
        setprogramdir(tmp.path());
    }

    void TearDown() override { setprogramdir({}); }

    QString record() const { return tmp.path("record.txt"); }

    // Lays out a small text document (text/plain by name and by contents).
    void document(const QString& relative) { tmp.write(relative, "a document\n"); }

    // What the handler recorded, once it has run; empty if it never did.
    QStringList waitforrecord() const {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(record()) && clock.elapsed() < 20000)
            QTest::qWait(20);
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QFile::decodeName(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    void forgetrecord() const { QFile::remove(record()); }

    static QString canonical(const QString& dir) { return QFileInfo(dir).canonicalFilePath(); }

    TempDir tmp;
    ScopedEnv env;
};

TEST_F(ShellOpen, HandsTheWholeNameToTheHandlerAsOneFile) {
    const QString longdir =
        QStringLiteral("Шафа документів/Папка з дуже довгою назвою, що не вміщається у вісімдесят "
                       "символів/");
    struct Case {
        const char* what;
        QString dir;
        QString name;
    };
    const std::vector<Case> cases = {
        {"leading dashes", "docs/", "--help.txt"},
        {"a lone option letter", "docs/", "-n.txt"},
        {"blanks and Cyrillic", "docs/", "звіт за 2024 рік.txt"},
        {"quotes", "docs/", "it's \"quoted\".txt"},
        {"shell syntax", "docs/", "a;b $(touch injected) `touch injected2` | & > x.txt"},
        {"looks like a URL", "docs/", "mailto:someone.txt"},
        {"percent and hash", "docs/", "100% #1 ~.txt"},
        {"directory longer than 80", longdir, "лист.txt"},
        {"name longer than 80", "docs/",
         "Дуже довга назва файлу, яка разом із розширенням займає більше ніж вісімдесят "
         "символів.txt"},
    };
    ASSERT_GT(tmp.path(longdir).size(), 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document(c.dir + c.name);
        forgetrecord();
        launchfile(c.name, QString(), tmp.path(c.dir), SW_SHOW);
        const QStringList got = waitforrecord();
        ASSERT_EQ(got.size(), 2) << "the handler never ran, or got more than one argument: "
                                 << got.join(" | ").toStdString();
        EXPECT_EQ(got[0], tmp.path(c.dir + c.name));
        EXPECT_EQ(got[1], canonical(tmp.path(c.dir)));
    }
    // Nothing was ever read by a shell.
    EXPECT_FALSE(tmp.exists("docs/injected"));
    EXPECT_FALSE(tmp.exists("docs/injected2"));
    EXPECT_FALSE(tmp.exists("injected"));
}

TEST_F(ShellOpen, ReadsACatalogDirectoryAsTheDiskSeesIt) {
    // Relative to the program directory, joined with backslashes, spelled in
    // another case than on disk: as a catalog copied from Windows has it.
    tmp.mkdir("cabinet/folder");
    document("cabinet/folder/Doc.txt");
    forgetrecord();
    launchfile(QStringLiteral("doc.TXT"), QString(), QStringLiteral("Cabinet\\FOLDER\\"), SW_SHOW);
    const QStringList got = waitforrecord();
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    EXPECT_EQ(got[0], tmp.path("cabinet/folder/Doc.txt"));
    EXPECT_EQ(got[1], canonical(tmp.path("cabinet/folder")));
}

TEST_F(ShellOpen, AFailedStartShowsAndThrowsNothing) {
    testing_support::BoxScript boxes; // any box fails the test
    tmp.mkdir("docs");
    EXPECT_NO_THROW(
        launchfile(QStringLiteral("x.txt"), QString(), tmp.path("no such folder/"), SW_SHOW));
    EXPECT_NO_THROW(launchfile(QStringLiteral("gone.txt"), QString(), tmp.path("docs/"), SW_SHOW));
    EXPECT_NO_THROW(launchfile(QString(), QString(), tmp.path("docs/"), SW_SHOW));
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
