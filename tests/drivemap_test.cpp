// SPDX-License-Identifier: GPL-3.0-or-later
// Windows drives and shares in catalog paths: the mapping read from its
// sources' texts, a catalog on Z:\ and on \\127.0.0.1\share\ loading through
// a mapping file, and an unmapped drive that loads as a missing directory
// and is named once in a message.
#include "app/enduserfm.h"
#include "catalog/catalogcache.h"
#include "storage/drivemap.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "support/appfixture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::DriveMap;
using testing_support::CatalogBuilder;
using testing_support::TempDir;

// Each line tries one rule: a slash at the end is dropped, a drive letter may be small and have
// blanks or quotes around its value, "~" is the home directory, and a relative directory is
// skipped. Of two lines for Z the first counts. Section names and share names match in any letter
// case, and shares may be written with either slash.
const QByteArray mappingfile = "; where the office's drives are here\r\n"
                               "[Drives]\r\n"
                               "Z=/mnt/office/\r\n"
                               "y: = \"/mnt/with blank\"\r\n"
                               "X=~/x\r\n"
                               "W=relative/is/skipped\r\n"
                               "V=\\\\Server\\Docs\\buh\r\n"
                               "Z=/mnt/second/is/skipped\r\n"
                               "[shares]\r\n"
                               "\\\\server\\docs=/mnt/docs\r\n"
                               "//server/docs/archive/=/mnt/archive\r\n"
                               "\\\\server=/mnt/no-share-is-skipped\r\n"
                               "# a comment\r\n"
                               "[Other]\r\n"
                               "U=/mnt/other-section\r\n";

// The mounts of one machine: ext4, two CIFS (one of a directory inside its
// share, with a blank in the mount point), smbnetfs and NFS, which name no
// share themselves.
const QByteArray mountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:45 / /mnt/acc rw,relatime shared:7 - cifs //FileSrv/Accounts rw,vers=3.1.1\n"
    "41 22 0:46 /2024 /media/scan\\040box rw master:3 - smb3 //filesrv/scans rw\n"
    "42 22 0:47 / /mnt/smb rw,nosuid - fuse.smbnetfs smbnetfs rw,user_id=0\n"
    "43 22 0:48 / /mnt/nfs rw - nfs4 server:/export rw\n";

// The paths come in with forward slashes, and the root goes out in Windows form: a capital drive
// letter, or server and share with backslashes. Everything after the share is dropped, so
// "//server/docs/buh/" gives "\\server\docs". A server without a share has no root, and an empty
// result means the path is not a Windows one.
TEST(DriveMap, RootsOfWindowsPaths) {
    const struct {
        QString path, root;
    } cases[] = {
        {"Z:/buh/", "Z:"},
        {"z:", "Z:"},
        {"//server/docs/buh/", "\\\\server\\docs"},
        {"//server/docs", "\\\\server\\docs"},
        {"//server", ""},
        {"//server/", ""},
        {"///srv/docs", ""},
        {"/srv/docs/", ""},
        {"cabinets/buh/", ""},
        {"Z:buh", ""}, // relative to a drive's current directory: not a root
        {"1:/buh", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveMap::windowsroot(c.path), c.root) << c.path.toStdString();
}

TEST(DriveMap, TheMappingFileAndTheMountsLeadTheWay) {
    DriveMap map;
    EXPECT_TRUE(map.empty());
    // The second argument is the home directory that "~" stands for: "~/x" becomes
    // "/home/olena/x".
    map.addmappingfile(mappingfile, "/home/olena/");
    // The scans mount shows only the directory /2024 of its share. That part is therefore taken
    // off, and "//filesrv/scans/2024/a.pdf" is found as "/media/scan box/a.pdf", with \040 read as
    // a blank. Nothing under /2023 can be reached through it.
    map.addmountinfo(mountinfo);
    // Server and share are picked out of the directory's name wherever they stand in it. The share
    // is decoded for comparing, so "big docs" matches "Big%20Docs", but the resulting path keeps
    // the name as it is on disk. An entry without a share, or of another kind, adds nothing.
    map.addgvfs("/run/user/1000/gvfs",
                {"smb-share:server=nas,share=music",
                 "smb-share:domain=OFFICE,server=nas2,share=Big%20Docs,user=olena",
                 "sftp:host=example", "smb-share:server=broken"});
    // Only the root is matched without regard to case; the rest of the path, with a slash at its
    // end, is passed on as written. V goes two steps: "V:/F/" becomes "//Server/Docs/buh/F/" and
    // then "/mnt/docs/buh/F/". Shares match by whole path parts, so "archived" is not taken for
    // "archive". No value means that no mapping applies.
    const struct {
        QString path;
        std::optional<QString> disk;
    } cases[] = {
        {"Z:/buh/F/DOC.INI", "/mnt/office/buh/F/DOC.INI"},
        {"z:/buh/", "/mnt/office/buh/"},
        {"Z:", "/mnt/office"},
        {"Y:/a", "/mnt/with blank/a"},
        {"X:/a", "/home/olena/x/a"},
        {"W:/a", std::nullopt},
        {"U:/a", std::nullopt},
        {"C:/a", std::nullopt},
        // A drive that is a share: through the share's mapping.
        {"V:/F/", "/mnt/docs/buh/F/"},
        {"//server/docs/buh/F/", "/mnt/docs/buh/F/"},
        {"//SERVER/Docs/buh", "/mnt/docs/buh"},
        {"//server/docs", "/mnt/docs"},
        // The longer share path wins.
        {"//server/docs/archive/2020/", "/mnt/archive/2020/"},
        {"//server/docs/archived/", "/mnt/docs/archived/"},
        {"//fileSrv/accounts/cab/", "/mnt/acc/cab/"},
        {"//filesrv/scans/2024/a.pdf", "/media/scan box/a.pdf"},
        {"//nas/music/", "/run/user/1000/gvfs/smb-share:server=nas,share=music/"},
        {"//nas2/big docs/x",
         "/run/user/1000/gvfs/smb-share:domain=OFFICE,server=nas2,share=Big%20Docs,user=olena/x"},
        // No mount names these; smbnetfs would reach out to any server.
        {"//127.0.0.1/share/cab/", std::nullopt},
        {"//filesrv/scans/2023/", std::nullopt},
        {"/srv/docs/", std::nullopt},
        {"cabinets/buh/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.resolve(c.path), c.disk) << c.path.toStdString();
}

// Which paths wait on a file server: those under a FUSE, CIFS or NFS mount,
// but not under a local disk mounted inside one, nor beside one.
TEST(DriveMap, PathsOnAFileServersMount) {
    DriveMap map;
    map.addmountinfo(mountinfo +
                     "44 42 8:2 / /mnt/smb/local rw - ext4 /dev/sda2 rw\n"
                     "45 22 0:49 / /home/olena/office\\040net rw - fuse.sshfs o@srv:/d rw\n"
                     "46 22 8:3 / /mnt/nfs rw - xfs /dev/sda3 rw\n" // over the NFS mount
                     "47 22 0:50 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                     "48 22 8:4 / /media/usb rw - fuseblk /dev/sdb1 rw\n");
    const struct {
        QString path;
        bool server;
    } cases[] = {
        {"/mnt/acc/cab/F/DOC.INI", true},
        {"/mnt/acc", true},
        {"/mnt/accounts/cab/", false},
        {"/media/scan box/a.pdf", true},
        {"/mnt/smb/127.0.0.1/share/DOC.INI", true},
        {"/mnt/smb/local/DOC.INI", false},
        {"/home/olena/office net/cab/FOLDER.INI", true},
        {"/home/olena/office/cab/FOLDER.INI", false},
        {"/mnt/nfs/cab/", false},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=docs/DOC.INI", true},
        {"/media/usb/DOC.INI", false},
        {"/home/olena/cab/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.onfileserver(c.path), c.server) << c.path.toStdString();
    EXPECT_FALSE(DriveMap().onfileserver("/mnt/acc/cab/"));
    // A machine whose root itself is on a file server.
    DriveMap diskless;
    diskless.addmountinfo("22 1 0:20 / / rw - nfs4 server:/root rw\n"
                          "23 22 8:1 / /tmp rw - tmpfs tmpfs rw\n");
    EXPECT_TRUE(diskless.onfileserver("/home/olena/cab/"));
    EXPECT_FALSE(diskless.onfileserver("/tmp/cab/"));
}

// The file layer in use tells the load where questions wait on a network:
// the built-in client's paths always, a local directory never.
TEST(DriveMap, TheFileLayerTellsAFileServerFromALocalDisk) {
    platform::refreshdrivemap();
    TempDir dir;
    EXPECT_FALSE(platform::fileops().onfileserver(dir.path("cab/F/DOC.INI")));
    EXPECT_TRUE(platform::fileops().onfileserver("smb://server/share/cab/F/DOC.INI"));
}

TEST(DriveMap, TheMappingFileComesBeforeAMountAndNothingIsGuessed) {
    DriveMap map;
    // The mounts are added first here, the other way round from the test above, so the mapping
    // file wins by rank and not by the order of the calls.
    map.addmountinfo(mountinfo);
    map.addmappingfile("[Shares]\n\\\\filesrv\\accounts=/srv/mine\n", {});
    EXPECT_EQ(map.resolve("//filesrv/accounts/cab"), "/srv/mine/cab");
    EXPECT_EQ(map.resolve("//filesrv/accounts"), "/srv/mine");
    EXPECT_EQ(map.resolve("//other/share/cab"), std::nullopt);
    DriveMap none;
    // Lines without "=", an unclosed section name, an empty key and a mount line that breaks off
    // after its type are all passed over without leaving an entry.
    none.addmappingfile("garbage\n[Drives\n=/x\nZ\n", {});
    none.addmountinfo("not a mountinfo line\n\n40 22 0:45 / /mnt - cifs\n");
    EXPECT_TRUE(none.empty());
}

// A catalog whose cabinets are on Z:\ and on \\127.0.0.1\share\, with the
// mapping file in a configuration directory of the test's own.
class MappedCatalog : public ::testing::Test {
  protected:
    // The configuration directory is redirected before anything is loaded, so the mapping file of
    // the person running the tests is not used. The cabinets' real directories lie under the
    // temporary one, and Q gets neither a directory nor a mapping.
    void SetUp() override {
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path("config").toUtf8());
        platform::setprogramdir(dir.path());
        catalog.bookcase({{"На диску Z", "Z:\\cab\\"},
                          {"На сервері", "\\\\127.0.0.1\\share\\cab\\"},
                          {"На диску Q", "q:\\cab\\"}});
        for (const char* where : {"zdrive/cab/", "server/share/cab/"}) {
            catalog.descriptions(QString(where) + "FOLDER.INI", {{"F", "Папка"}});
            catalog.descriptions(QString(where) + "F/DOC.INI", {{"a.txt", "Документ"}});
            catalog.file(QString(where) + "F/a.txt");
        }
    }
    // The environment goes back before the drive map is refreshed, so the map does not keep this
    // test's mapping. Taking the unmapped roots empties their list for the next test.
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", saved);
        platform::refreshdrivemap();
        platform::takeunmappedroots();
        platform::setprogramdir({});
    }
    // The extra lines land before [Shares] and so belong to [Drives]. Each needs its own line end,
    // or the section name would run into it.
    void map(const QByteArray& lines) {
        dir.write("config/foldarium/drives.ini",
                  "[Drives]\r\nZ=" + dir.path("zdrive").toUtf8() + "\r\n" + lines +
                      "[Shares]\r\n\\\\127.0.0.1\\share=" + dir.path("server/share").toUtf8() +
                      "\r\n");
    }
    // Loads with a new cache, tree and path index each time and gives each node as "level|text",
    // so one comparison covers order, depth and titles.
    QStringList load() {
        platform::TreeData tree;
        catalog::PathIndex paths;
        catalog::CatalogCache().load(dir.path(), tree, paths);
        QStringList lines;
        for (int i = 0; i < tree.size(); ++i)
            lines << QStringLiteral("%1|%2").arg(tree[i].level).arg(tree.text(i));
        return lines;
    }

    // Empty if the variable was not set. TearDown then writes an empty value, which the XDG rules
    // treat like an unset one.
    QByteArray saved;
    // Must stay above the builder, which is constructed from it; members are initialised in the
    // order of their declaration.
    TempDir dir;
    CatalogBuilder catalog{dir};
};

TEST_F(MappedCatalog, DrivesAndSharesLoadThroughTheMappingFile) {
    map({});
    // Throws away roots noted earlier, so that the check below sees only what this load met.
    platform::takeunmappedroots();
    const QStringList shown = {"0|На диску Z", "1|Папка",    "2|Документ",  "0|На сервері",
                               "1|Папка",      "2|Документ", "0|На диску Q"};
    // Q keeps its line at level 0 but has nothing below it.
    EXPECT_EQ(load(), shown);
    // The unmapped drive is a missing directory, and is named once.
    EXPECT_EQ(platform::takeunmappedroots(), QStringList{"Q:"});
    // Q is still unmapped and shown empty, but it was already named, so the list of new roots
    // stays empty.
    EXPECT_EQ(load(), shown);
    EXPECT_EQ(platform::takeunmappedroots(), QStringList());
    // The operations find the files where the load did.
    EXPECT_EQ(platform::diskpath("Z:\\cab\\F\\a.txt"), dir.path("zdrive/cab/F/a.txt"));
    // Share, folder and file are all in another letter case than on disk, and the path found has
    // the disk's spelling.
    EXPECT_EQ(platform::diskpath("\\\\127.0.0.1\\SHARE\\cab\\f\\A.TXT"),
              dir.path("server/share/cab/F/a.txt"));

    // A mapping added meanwhile counts from the next load on.
    dir.mkdir("qdrive");
    // Moves the whole cabinet from Z's directory to Q's, so the two change places in the tree: Z
    // is now the empty one.
    QDir().rename(dir.path("zdrive/cab"), dir.path("qdrive/cab"));
    map("Q=" + dir.path("qdrive").toUtf8() + "\r\n");
    EXPECT_EQ(load(), QStringList({"0|На диску Z", "0|На сервері", "1|Папка", "2|Документ",
                                   "0|На диску Q", "1|Папка", "2|Документ"}));
    // Z is not named although its cabinet is gone. Its drive has a mapping, and only roots without
    // one are reported.
    EXPECT_EQ(platform::takeunmappedroots(), QStringList());
}

// Runs the whole application without any mapping file. SetUp does not call start(), because the
// test must first write its own bookcase and announce the message it expects.
class UnmappedDrive : public testing_support::AppFixture {
  public:
    void SetUp() override {
        AppFixture::SetUp();
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path("config").toUtf8());
        // A root noted by an earlier test would otherwise turn up in this test's message.
        platform::takeunmappedroots();
    }
    // The application is taken down while the redirected directory is still in force; the
    // environment and the drive map follow.
    void TearDown() override {
        AppFixture::TearDown();
        qputenv("XDG_CONFIG_HOME", saved);
        platform::refreshdrivemap();
    }
    QByteArray saved;
};

TEST_F(UnmappedDrive, TheUserIsToldOnceWhichMappingIsMissing) {
    catalog.bookcase({{"Архів", "P:\\archive\\"}, {"Сервер", "\\\\nas9\\office\\buh\\"}});
    const QString file = dir.path("config/foldarium/drives.ini");
    // The box opens during start(), so it has to be expected beforehand. Both roots share one
    // message, a paragraph each, and the share is named without the cabinet's directory:
    // "\\nas9\office\buh\" is reported as "\\nas9\office". The file's path fills both places
    // marked %1.
    boxes->expect(
        widgets::BoxKind::Warning,
        QStringLiteral("Для диска P: не вказано каталог на цьому комп'ютері, тому шафи на "
                       "ньому показано порожніми. Вкажіть його у файлі %1, у розділі "
                       "[Drives], рядком P=/шлях/до/каталогу\n\n"
                       "Мережевий ресурс \\\\nas9\\office не підключено, і для нього не "
                       "вказано каталог на цьому комп'ютері, тому шафи на ньому показано "
                       "порожніми. Підключіть його або вкажіть каталог у файлі %1, у "
                       "розділі [Shares], рядком \\\\nas9\\office=/шлях/до/каталогу")
            .arg(file));
    start();
    // Nothing pending means the expected box did appear.
    EXPECT_EQ(boxes->pending(), 0);
    // Unreachable cabinets stay in the tree as empty entries and are not dropped.
    EXPECT_EQ(treelines(), QStringList({"0|Архів", "0|Сервер"}));
    // The next load tells it no more.
    Form1->updatetree();
    // Counts all boxes since the start, so the one from the first load is still the only one after
    // the reload.
    EXPECT_EQ(boxes->shown().size(), 1u);
}

} // namespace
