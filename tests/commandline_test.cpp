// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: our two options in both forms, Qt's own left to Qt, the
// rest refused with the usage and exit code 2, with or without a display.
#include "app/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using app::Request;

// The tables in the first two tests call the parser in-process, one fresh argument vector per row,
// while the last test starts the built executable and checks what a caller sees: exit code,
// standard output and standard error.
TEST(CommandLine, OptionsByForm) {
    struct Case {
        std::vector<const char*> args; // after the program name
        Request request;
        // The refused argument exactly as typed, empty when nothing is refused. A refusal outranks
        // a request already seen: `--help --bogus` must give Unknown with "--bogus", not Help.
        std::string unknown;
    };
    const Case cases[] = {
        {{}, Request::Run, ""},
        {{"-h"}, Request::Help, ""},
        {{"--help"}, Request::Help, ""},
        {{"-v"}, Request::Version, ""},
        {{"--version"}, Request::Version, ""},
        {{"-h", "-v"}, Request::Help, ""},
        {{"--verbose"}, Request::Unknown, "--verbose"},
        {{"-x"}, Request::Unknown, "-x"},
        {{"document.odt"}, Request::Unknown, "document.odt"},
        {{"--help", "--bogus"}, Request::Unknown, "--bogus"},
        {{"-"}, Request::Unknown, "-"},
        // Qt's own, with their values.
        {{"-platform", "offscreen"}, Request::Run, ""},
        {{"--platform", "offscreen", "-v"}, Request::Version, ""},
        {{"-style=fusion", "-reverse"}, Request::Run, ""},
        {{"-display", ":0", "-geometry", "600x400"}, Request::Run, ""},
        {{"-platform"}, Request::Unknown, "-platform"}, // its value missing
        {{"-stylesheet", "-h"}, Request::Run, ""},      // "-h" is the value here
    };
    for (const Case& c : cases) {
        // The program name takes slot 0 and is counted, so the row without arguments passes a
        // count of 1. No null pointer follows the last argument, unlike the argv of main, so the
        // parser must stop by the count.
        std::vector<const char*> argv{"foldarium"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const app::CommandLine line = app::parsecommandline(int(argv.size()), argv.data());
        // The whole row labels a failure; `c.args.front()` would be undefined for the row without
        // arguments.
        std::string what;
        for (const char* a : c.args)
            what += std::string(a) + " ";
        EXPECT_EQ(line.request, c.request) << what;
        EXPECT_EQ(line.unknown, c.unknown) << what;
    }
}

TEST(CommandLine, SearchTakesItsWords) {
    struct Case {
        std::vector<const char*> args;
        Request request;
        // The words are kept even when another request wins: `--search x --version` expects
        // Version with words "x".
        std::string words, unknown;
    };
    const Case cases[] = {
        {{"--search", "ТОВ Ромашка"}, Request::Search, "ТОВ Ромашка", ""},
        {{"--search=акт 1187"}, Request::Search, "акт 1187", ""},
        {{"--search", "-h"}, Request::Search, "-h", ""}, // the words, not an option
        {{"--search", "x", "--version"}, Request::Version, "x", ""},
        {{"--search"}, Request::Unknown, "", "--search"}, // its words missing
        {{"--search", "x", "extra"}, Request::Unknown, "x", "extra"},
        {{"-platform", "offscreen", "--search", "x"}, Request::Search, "x", ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"foldarium"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const app::CommandLine line = app::parsecommandline(int(argv.size()), argv.data());
        // Using `front()` as the label requires every row in this table to have at least one
        // argument.
        EXPECT_EQ(line.request, c.request) << c.args.front();
        EXPECT_EQ(line.words, c.words) << c.args.front();
        EXPECT_EQ(line.unknown, c.unknown) << c.args.front();
    }
}

// The program itself, with no display at all.
struct Ran {
    // The exit code, or -1 after a crash, which matches neither the 0 nor the 2 expected below.
    int code;
    QString out, err;
};

Ran runprogram(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment changes. QT_QPA_PLATFORM goes too, since a value
    // such as "offscreen" inherited from the test run would let Qt start without a display and
    // hide a dependence on one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FOLDARIUM_EXE), args);
    // Waits at most 30 seconds; the exit code and the collected output are read only after this.
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLine, AnsweredWithoutADisplay) {
    for (const char* help : {"-h", "--help"}) {
        const Ran run = runprogram({QString::fromLatin1(help)});
        EXPECT_EQ(run.code, 0) << help;
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: foldarium"))) << help;
    }
    for (const char* version : {"-v", "--version"}) {
        const Ran run = runprogram({QString::fromLatin1(version)});
        EXPECT_EQ(run.code, 0) << version;
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("foldarium "))) << version;
    }
    const Ran unknown = runprogram({QStringLiteral("--bogus")});
    EXPECT_EQ(unknown.code, 2);
    // A refusal writes to standard error alone, so a caller capturing standard output gets
    // nothing.
    EXPECT_TRUE(unknown.out.isEmpty());
    // The newline in the expected text pins the complete first line; the usage may come anywhere
    // in the error output.
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("foldarium: unknown option --bogus\n")));
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Usage: foldarium")));
}

} // namespace
