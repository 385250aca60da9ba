// SPDX-License-Identifier: GPL-3.0-or-later
// The layer table: which folder of src/ may include which. Data flows one way,
// so a folder includes only itself and the folders below it; the ground
// floors (platform, storage, sound, desktop), the store and the operations
// include no widget, neither Qt's nor one of widgets/. The operating system's
// headers appear in the POSIX files, the sound libraries' in sound/, the
// desktop bus's in desktop/, the document format libraries' in the extraction
// worker's folder. The build enforces most of it for the ground floors (each
// is a library that sees only the floors it may use); this scan also covers
// what a compiler cannot see, such as <QtWidgets/QLabel> or <SDL2/SDL.h>,
// which lie on every target's include path.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Folder: the folders it may include besides itself.
const std::map<QString, QStringList> mayuse = {
    {"platform", {}},
    {"storage", {"platform"}},
    {"sound", {"storage", "platform"}},
    {"desktop", {"storage", "platform"}},
    // The SMB worker: its own program, built from the wire format alone.
    {"smbworker", {"storage"}},
    {"widgets", {"desktop", "sound", "storage", "platform"}},
    {"catalog", {"storage", "platform"}},
    {"operations", {"catalog", "storage", "platform"}},
    {"extractors", {"platform"}},
    // The install layout tells where the extraction worker is.
    {"fulltext", {"extractors", "catalog", "desktop", "storage", "platform"}},
    {"dialogs", {"operations", "catalog", "widgets", "desktop", "sound", "storage", "platform"}},
    {"accessories", {"catalog", "widgets", "desktop", "sound", "storage", "platform"}},
    {"app",
     {"dialogs", "accessories", "operations", "fulltext", "catalog", "widgets", "desktop", "sound",
      "storage", "platform"}},
};
// Folders whose files must include no widget header.
const QStringList nowidgets = {"platform", "storage",    "sound",      "desktop",
                               "catalog",  "operations", "extractors", "fulltext"};
// The POSIX files of the ground floors (the disk's real services, what allows
// for a file server, the writers' lock across workstations, child processes,
// background priority) are the only code that includes the operating system's
// headers: every other file reaches the disk through platform::FileOps.
bool isosfile(const QString& relative) {
    return ((relative.startsWith(QLatin1String("platform/")) ||
             relative.startsWith(QLatin1String("storage/"))) &&
            relative.endsWith(QLatin1String("_posix.cpp"))) ||
           relative.startsWith(QLatin1String("smbworker/"));
}

struct Include {
    QString target; // as written
    bool angled;
};

struct Source {
    QString folder; // first folder under src/
    QString relative;
    QList<Include> includes;
};

QList<Source> sourcesof(const QString& src) {
    static const QRegularExpression directive(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
        QRegularExpression::MultilineOption);
    QList<Source> sources;
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        Source s;
        s.relative = QDir(src).relativeFilePath(path);
        s.folder = s.relative.section('/', 0, 0);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = directive.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            s.includes.append({match.captured(2), match.captured(1) == "<"});
        }
        sources.append(s);
    }
    return sources;
}

// A header of the operating system (POSIX, Linux), not of the C or C++ library.
bool isosheader(const Include& inc) {
    static const QStringList folders = {"sys/",  "linux/", "asm/",    "bits/",
                                        "arpa/", "net/",   "netinet/"};
    static const QSet<QString> names = {
        "unistd.h", "fcntl.h", "dirent.h", "poll.h",   "pthread.h", "signal.h", "spawn.h",
        "dlfcn.h",  "pwd.h",   "grp.h",    "sched.h",  "termios.h", "glob.h",   "fnmatch.h",
        "ftw.h",    "utime.h", "libgen.h", "syslog.h", "netdb.h",   "mntent.h", "semaphore.h"};
    if (!inc.angled) return false;
    for (const QString& folder : folders)
        if (inc.target.startsWith(folder)) return true;
    return names.contains(inc.target);
}

// Samba's client library and the keyring's: the SMB worker's alone, so the
// program itself loads neither at start-up.
bool isworkerlibraryheader(const Include& inc) {
    return inc.angled && (inc.target == "libsmbclient.h" || inc.target.startsWith("libsecret/"));
}

// The format libraries live in the extraction worker alone (extractors/),
// never in the program: of that folder the program's side includes only the
// header that names the kinds and the worker's answers.
bool isformatheader(const Include& inc) {
    return inc.angled && (inc.target.startsWith("poppler/") || inc.target == "zip.h" ||
                          inc.target.startsWith("uchardet/"));
}
const QString workerinterface = QStringLiteral("extractors/kinds.h");
bool issoundheader(const Include& inc) {
    return inc.angled && (inc.target.startsWith("SDL") || inc.target.startsWith("fluidsynth"));
}
bool isbusheader(const Include& inc) {
    return inc.angled && (inc.target.startsWith("QDBus") || inc.target.startsWith("QtDBus"));
}

// The file under src/ an include names ("" for one outside src/): a name
// without a folder lies beside the including file.
QString resolved(const Source& from, const Include& inc) {
    if (inc.angled) return {};
    if (!inc.target.contains('/')) return from.folder + '/' + inc.target;
    return mayuse.count(inc.target.section('/', 0, 0)) ? inc.target : QString();
}

// What breaks the table in the tree at `src`; `qtwidgets` are the names of
// Qt's widget headers.
QStringList violations(const QString& src, const QSet<QString>& qtwidgets) {
    const QList<Source> sources = sourcesof(src);
    auto isqtwidget = [&](const Include& inc) {
        if (!inc.angled) return false;
        return inc.target.startsWith("QtWidgets/") || inc.target == "QtWidgets" ||
               qtwidgets.contains(inc.target);
    };
    QStringList found;
    for (const Source& s : sources) {
        const auto allowed = mayuse.find(s.folder);
        if (allowed == mayuse.end()) continue; // resources and the like
        for (const Include& inc : s.includes) {
            const QString file = resolved(s, inc);
            const QString folder = file.section('/', 0, 0);
            if (!folder.isEmpty() && folder != s.folder && !allowed->second.contains(folder))
                found << s.relative + " includes " + inc.target;
            const bool widget = isqtwidget(inc) || folder == "widgets";
            if (nowidgets.contains(s.folder) && widget)
                found << s.relative + " includes the widget header " + inc.target;
            if (isosheader(inc) && !isosfile(s.relative))
                found << s.relative + " includes the OS header " + inc.target;
            if (isworkerlibraryheader(inc) && s.folder != "smbworker")
                found << s.relative + " includes the SMB worker's header " + inc.target;
            if (isformatheader(inc) && s.folder != "extractors")
                found << s.relative + " includes the format header " + inc.target;
            if (folder == "extractors" && s.folder != "extractors" && file != workerinterface)
                found << s.relative + " includes the worker's " + file;
            if (issoundheader(inc) && s.folder != "sound")
                found << s.relative + " includes the sound header " + inc.target;
            if (isbusheader(inc) && s.folder != "desktop")
                found << s.relative + " includes the desktop bus's header " + inc.target;
        }
    }
    found.sort();
    return found;
}

QSet<QString> qtwidgetheaders() {
    QSet<QString> names;
    for (const QString& dir : QString(FOLDARIUM_QTWIDGETS_DIR).split(';', Qt::SkipEmptyParts))
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            names.insert(name);
    return names;
}

TEST(Layers, TheSourceTreeKeepsTheTable) {
    const QSet<QString> qt = qtwidgetheaders();
    ASSERT_TRUE(qt.contains("QWidget"))
        << "Qt's widget headers not found in " << FOLDARIUM_QTWIDGETS_DIR;
    const QStringList found = violations(QStringLiteral(FOLDARIUM_SOURCE_DIR "/src"), qt);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(Layers, TheCheckFindsEachKindOfBreak) {
    QTemporaryDir dir;
    auto write = [&](const QString& relative, const QByteArray& text) {
        QDir(dir.path()).mkpath(QFileInfo(relative).path());
        QFile f(dir.path() + '/' + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("widgets/form.h", "#include <QWidget>\n#include \"platform/plain.h\"\n");
    write("platform/box.cpp", "#include \"platform/plain.h\"\n#include <QMessageBox>\n");
    write("platform/shows.cpp", "#include \"widgets/form.h\"\n");
    write("platform/plain.h", "#include <QString>\n#include <vector>\n");
    write("platform/usescatalog.cpp", "#include \"catalog/loader.h\"\n");
    write("catalog/loader.h", "#include \"platform/plain.h\"\n#include \"loader2.h\"\n");
    write("catalog/bad.cpp", "  #  include <QtWidgets/QLabel>\n#include \"widgets/form.h\"\n");
    write("operations/ops.cpp", "#include \"widgets/shows.h\"\n#include \"catalog/loader.h\"\n");
    write("operations/ops.h", "#include \"dialogs/x.h\"\n// #include \"app/y.h\"\n");
    write("dialogs/d.cpp", "#include \"app/enduserfm.h\"\n#include \"widgets/form.h\"\n");
    write("accessories/a.cpp", "#include \"app/enduserfm.h\"\n#include \"dialogs/d.h\"\n");
    write("widgets/w.cpp", "#include \"catalog/loader.h\"\n#include \"widgets/form.h\"\n");
    write("app/main.cpp",
          "#include \"dialogs/d.h\"\n#include \"accessories/a.h\"\n#include <csignal>\n");
    write("storage/fileops_posix.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n");
    write("storage/fileops_posix.h", "#include <fcntl.h>\n");
    write("storage/paths.cpp", "#include <dirent.h>\n#include <sys/types.h>\n#include <cerrno>\n");
    write("operations/undo.cpp", "#include <linux/fs.h>\n#include <pthread.h>\n");
    write("sound/mediaplayer.cpp", "#include <SDL2/SDL_mixer.h>\n#include <fluidsynth.h>\n");
    write("sound/midilength.h", "#include <SDL2/SDL.h>\n");
    write("storage/snapshot.cpp", "#include <SDL2/SDL.h>\n");
    write("widgets/clock.cpp", "#include <fluidsynth.h>\n");
    write("storage/smbclient_posix.cpp", "#include <libsmbclient.h>\n#include <unistd.h>\n");
    write("smbworker/main.cpp", "#include <libsmbclient.h>\n#include <libsecret/secret.h>\n"
                                "#include \"storage/smbprotocol.h\"\n#include \"catalog/x.h\"\n");
    write("fulltext/pool.cpp", "#include \"extractors/kinds.h\"\n#include \"extractors/rtf.h\"\n"
                               "#include <poppler/cpp/poppler-document.h>\n");
    write("fulltext/view.cpp", "#include \"widgets/form.h\"\n");
    write("extractors/pdf.cpp", "#include <poppler/cpp/poppler-page.h>\n#include <zip.h>\n"
                                "#include \"fulltext/extract.h\"\n");
    write("operations/zipped.cpp", "#include <zip.h>\n#include <uchardet/uchardet.h>\n");
    // The ground floors among themselves.
    write("platform/cycle.cpp", "#include \"storage/fileops.h\"\n#include \"platform/plain.h\"\n");
    write("platform/childprocess_posix.cpp", "#include <unistd.h>\n");
    write("storage/plays.cpp", "#include \"sound/mediaplayer.h\"\n#include \"desktop/open.h\"\n");
    write("storage/bus.cpp", "#include <QDBusConnection>\n#include <QtWidgets/QWidget>\n"
                             "#include <sys/stat.h>\n#include \"platform/plain.h\"\n");
    write("sound/opens.cpp", "#include \"desktop/open.h\"\n#include \"storage/fileops.h\"\n");
    write("desktop/music.cpp", "#include <SDL2/SDL.h>\n#include \"sound/mediaplayer.h\"\n");
    write("desktop/bus.cpp", "#include <QDBusMessage>\n#include \"storage/fileops.h\"\n");
    write("catalog/bus.h", "#include <QtDBus/QDBusMessage>\n#include \"storage/inifile.h\"\n");
    const QStringList expected = {
        "accessories/a.cpp includes app/enduserfm.h",
        "accessories/a.cpp includes dialogs/d.h",
        "catalog/bad.cpp includes the widget header QtWidgets/QLabel",
        "catalog/bad.cpp includes the widget header widgets/form.h",
        "catalog/bad.cpp includes widgets/form.h",
        "catalog/bus.h includes the desktop bus's header QtDBus/QDBusMessage",
        "desktop/music.cpp includes sound/mediaplayer.h",
        "desktop/music.cpp includes the sound header SDL2/SDL.h",
        "dialogs/d.cpp includes app/enduserfm.h",
        "extractors/pdf.cpp includes fulltext/extract.h",
        "fulltext/pool.cpp includes the format header poppler/cpp/poppler-document.h",
        "fulltext/pool.cpp includes the worker's extractors/rtf.h",
        "fulltext/view.cpp includes the widget header widgets/form.h",
        "fulltext/view.cpp includes widgets/form.h",
        "operations/ops.cpp includes the widget header widgets/shows.h",
        "operations/ops.cpp includes widgets/shows.h",
        "operations/ops.h includes dialogs/x.h",
        "operations/undo.cpp includes the OS header linux/fs.h",
        "operations/undo.cpp includes the OS header pthread.h",
        "operations/zipped.cpp includes the format header uchardet/uchardet.h",
        "operations/zipped.cpp includes the format header zip.h",
        "platform/box.cpp includes the widget header QMessageBox",
        "platform/cycle.cpp includes storage/fileops.h",
        "platform/shows.cpp includes the widget header widgets/form.h",
        "platform/shows.cpp includes widgets/form.h",
        "platform/usescatalog.cpp includes catalog/loader.h",
        "smbworker/main.cpp includes catalog/x.h",
        "sound/opens.cpp includes desktop/open.h",
        "storage/bus.cpp includes the OS header sys/stat.h",
        "storage/bus.cpp includes the desktop bus's header QDBusConnection",
        "storage/bus.cpp includes the widget header QtWidgets/QWidget",
        "storage/fileops_posix.h includes the OS header fcntl.h",
        "storage/paths.cpp includes the OS header dirent.h",
        "storage/paths.cpp includes the OS header sys/types.h",
        "storage/plays.cpp includes desktop/open.h",
        "storage/plays.cpp includes sound/mediaplayer.h",
        "storage/smbclient_posix.cpp includes the SMB worker's header libsmbclient.h",
        "storage/snapshot.cpp includes the sound header SDL2/SDL.h",
        "widgets/clock.cpp includes the sound header fluidsynth.h",
        "widgets/w.cpp includes catalog/loader.h",
    };
    EXPECT_EQ(violations(dir.path(), {"QWidget", "QMessageBox", "QLabel"}).join('\n').toStdString(),
              expected.join('\n').toStdString());
}

// Every file layer of the tests, benchmarks and torture derives from the one
// forwarding layer and changes its hooks: none repeats FileOps' member list,
// which a member added to FileOps would leave behind.
TEST(Layers, FileLayersOutsideTheProductDeriveFromTheForwardingOne) {
    static const QRegularExpression direct(QStringLiteral(R"(public\s+(platform::)?FileOps\b)"));
    QStringList found;
    for (const char* tree : {"tests", "bench", "torture"}) {
        const QString root = QStringLiteral(FOLDARIUM_SOURCE_DIR "/") + tree;
        QDirIterator it(root, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) &&
                direct.match(QString::fromUtf8(f.readAll())).hasMatch())
                found << QDir(QStringLiteral(FOLDARIUM_SOURCE_DIR)).relativeFilePath(f.fileName());
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
