// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in SMB client without a server: what the program and its
// workers say to each other, which paths go to it, and how credentials are
// read from their file.
#include "desktop/shellopen.h"
#include "platform/errors.h"
#include "storage/drivemap.h"
#include "storage/fileops.h"
#include "storage/paths.h"
#include "storage/smbclient.h"
#include "storage/smbprotocol.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using testing_support::TempDir;

namespace {

struct Pair {
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

} // namespace

TEST(SmbProtocol, FieldsComeBackAsWrittenAndABrokenMessageSaysSo) {
    smbwire::Status st;
    st.isregular = st.readonly = true;
    st.size = 1234567890123;
    st.mtimens = -5;
    st.ctimens = 42;
    st.inode = ~0ull;
    st.device = 7;
    const std::string cyrillic = QStringLiteral("Звіт №1.doc").toStdString();
    smbwire::Writer w;
    w.u8(200).i64(-1).bytes(cyrillic).bytes(std::string("a\0b", 3)).status(st);
    smbwire::Reader r(w.body());
    EXPECT_EQ(r.u8(), 200);
    EXPECT_EQ(r.i64(), -1);
    EXPECT_EQ(r.bytes(), cyrillic);
    EXPECT_EQ(r.bytes(), std::string("a\0b", 3));
    const smbwire::Status back = r.status();
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atend());
    EXPECT_FALSE(back.isdir);
    EXPECT_TRUE(back.isregular && back.readonly);
    EXPECT_EQ(back.size, st.size);
    EXPECT_EQ(back.mtimens, -5);
    EXPECT_EQ(back.ctimens, 42);
    EXPECT_EQ(back.inode, ~0ull);
    EXPECT_EQ(back.device, 7u);

    // Cut anywhere: the fields past the cut read empty and the message as broken.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(12), w.body().size() - 1}) {
        smbwire::Reader part(w.body().substr(0, cut));
        part.u8();
        part.i64();
        part.bytes();
        part.bytes();
        part.status();
        EXPECT_FALSE(part.ok()) << cut;
    }
    // A length beyond the message is not believed.
    smbwire::Reader lying(std::string("\xff\xff\xff\x7f", 4) + "abc");
    EXPECT_EQ(lying.bytes(), "");
    EXPECT_FALSE(lying.ok());
}

TEST(SmbProtocol, MessagesCrossASocketWholeAndAnEndOrAnOverlongOneIsNoMessage) {
    Pair p;
    smbwire::Writer big;
    big.bytes(std::string(3 << 20, 'x')); // more than one socket buffer
    smbwire::Writer small;
    small.u8(1);
    std::thread sender([&] {
        EXPECT_TRUE(smbwire::sendmessage(p.fd[0], big.framed()));
        EXPECT_TRUE(smbwire::sendmessage(p.fd[0], small.framed()));
        // A length the other side refuses, then the end.
        const char overlong[] = {'\xff', '\xff', '\xff', '\xff'};
        EXPECT_EQ(::write(p.fd[0], overlong, 4), 4);
    });
    const auto first = smbwire::receivemessage(p.fd[1]);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, big.body());
    EXPECT_EQ(smbwire::receivemessage(p.fd[1]), small.body());
    EXPECT_FALSE(smbwire::receivemessage(p.fd[1]));
    sender.join();
    ::close(p.fd[0]);
    p.fd[0] = -1;
    EXPECT_FALSE(smbwire::receivemessage(p.fd[1])); // the other side has gone
    EXPECT_FALSE(smbwire::sendmessage(p.fd[1], small.framed()));
}

namespace {

// The built-in client on (as for the user) for one test, with drives.ini of its own.
class SmbRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path("config").toUtf8());
        setsmbclientenabled(true);
    }
    void TearDown() override {
        setsmbclientenabled(false);
        qputenv("XDG_CONFIG_HOME", saved);
        refreshdrivemap();
        (void)takeunmappedroots();
    }
    void map(const QByteArray& text) {
        dir.write("config/foldarium/drives.ini", text);
        refreshdrivemap();
    }
    QByteArray saved;
    TempDir dir;
};

} // namespace

// No path below asks a server anything: a share's disk path is made from its text alone.
TEST_F(SmbRouting, AShareNoMountLeadsToGoesToTheBuiltInClient) {
    ASSERT_TRUE(smbclientenabled()) << "foldarium-smb is built beside the tests";
    map("[Drives]\r\nY=\\\\nas9\\office\r\nM=" + dir.path("mounted").toUtf8() +
        "\r\n[Shares]\r\n\\\\nas9\\mapped=" + dir.path("mapped").toUtf8() + "\r\n");
    dir.mkdir("mapped/buh");
    const struct {
        const char* catalog;
        QString disk;
    } cases[] = {
        {"\\\\nas9\\office\\buh\\", "smb://nas9/office/buh/"},
        {"\\\\Nas9\\Office\\Каса\\DOC.INI", "smb://Nas9/Office/Каса/DOC.INI"},
        {"Y:\\buh\\FOLDER.INI", "smb://nas9/office/buh/FOLDER.INI"},
        {"smb://nas9/office/buh/", "smb://nas9/office/buh/"},
        {"\\\\nas9\\mapped\\buh\\", dir.path("mapped/buh") + "/"},
        {"M:\\x", dir.path("mounted") + "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diskpath(QString::fromUtf8(c.catalog)), c.disk) << c.catalog;
    EXPECT_EQ(takeunmappedroots(), QStringList()); // reached, so nothing to tell
    // Turned off (no worker, or a test's wish): an unmapped share is missing as before.
    setsmbclientenabled(false);
    EXPECT_FALSE(issmbpath(diskpath("\\\\nas9\\office\\buh\\")));
    EXPECT_EQ(takeunmappedroots(), QStringList{"\\\\nas9\\office"});
}

TEST_F(SmbRouting, ASmbPathIsTakenApartAndShownAsTheUserWroteIt) {
    const SmbPlace p = smbplace("smb://server/docs/a/b.txt");
    EXPECT_EQ(p.server, "server");
    EXPECT_EQ(p.share, "docs");
    EXPECT_EQ(p.rest, "a/b.txt");
    EXPECT_EQ(smbplace("smb://server").share, "");
    EXPECT_EQ(smbplace("/local/path").server, "");
    EXPECT_EQ(smbshownpath("smb://server/docs/a/b.txt"), "\\\\server\\docs\\a\\b.txt");
    EXPECT_TRUE(issmbpath("SMB://server/docs"));
    EXPECT_FALSE(issmbpath("/smb://x"));
}

// Between the kernel's side and the built-in client's, a rename is another
// device's (17, so a caller copies) and the route of a local path is the
// kernel's, which the load's benchmarks measure.
TEST_F(SmbRouting, LocalPathsStayWithTheKernelAndARenameAcrossIsAnotherDevice) {
    dir.write("a.txt", "a");
    EXPECT_EQ(fileops().readall(dir.path("a.txt")), QByteArray("a"));
    try {
        fileops().renamenoreplace(dir.path("a.txt"), "smb://nas9/office/a.txt");
        ADD_FAILURE() << "renamed across";
    } catch (const IOError& e) {
        EXPECT_EQ(e.code(), iocode::notsamedevice);
    }
    EXPECT_TRUE(QFile::exists(dir.path("a.txt")));
}

namespace {

void writecredentials(TempDir& dir, const QByteArray& text, QFileDevice::Permissions mode) {
    dir.write("config/foldarium/credentials/nas9", text);
    QFile::setPermissions(dir.path("config/foldarium/credentials/nas9"), mode);
}

} // namespace

TEST_F(SmbRouting, TheCredentialsFileIsReadAsMountCifsReadsItAndOnlyWhenPrivate) {
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(smbcredentialsfile("NAS9"), dir.path("config/foldarium/credentials/nas9"));
    EXPECT_FALSE(readsmbcredentialsfile("nas9")); // none
    const struct {
        QByteArray text;
        const char *user, *domain, *password;
    } cases[] = {
        {"username=ivan\npassword=p=ss word\ndomain=OFFICE\n", "ivan", "OFFICE", "p=ss word"},
        {"user=ivan\r\npass=x\r\nworkgroup=W\r\n", "ivan", "W", "x"},
        {"username=OFFICE/ivan\npassword=x\n", "ivan", "OFFICE", "x"},
        {"username=Іван\npassword=пароль\n", "Іван", "", "пароль"},
    };
    for (const auto& c : cases) {
        writecredentials(dir, c.text, owner);
        const auto got = readsmbcredentialsfile("nas9");
        ASSERT_TRUE(got) << c.text.constData();
        EXPECT_EQ(got->user, QString::fromUtf8(c.user));
        EXPECT_EQ(got->domain, QString::fromUtf8(c.domain));
        EXPECT_EQ(got->password, QString::fromUtf8(c.password));
    }
    writecredentials(dir, "password=x\n", owner);
    EXPECT_FALSE(readsmbcredentialsfile("nas9")) << "no user: no credentials";
    // Readable by others: refused by its bits (read here, not enforced by the kernel).
    for (const auto mode : {owner | QFileDevice::ReadGroup, owner | QFileDevice::ReadOther}) {
        writecredentials(dir, "username=ivan\npassword=secret\n", mode);
        try {
            readsmbcredentialsfile("nas9");
            ADD_FAILURE() << "a file others may read was used";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("можуть читати інші")) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("secret"));
        }
    }
}

// A document of such a share opens from a copy in the user's cache where the
// desktop has no smb:// handler: its directory stays inside the cache
// whatever the names say.
TEST_F(SmbRouting, TheLocalCopiesOfASharesDocumentsStayInTheCache) {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + "/foldarium/smb/";
    EXPECT_EQ(smblocalcopydir("smb://nas9/office/buh/2024/Звіт.doc"),
              cache + "nas9/office/buh/2024/");
    EXPECT_EQ(smblocalcopydir("smb://nas9/office/buh/"), cache + "nas9/office/buh/");
    EXPECT_EQ(smblocalcopydir("smb://nas9/office/../../x/a.doc"), cache + "nas9/office/_/_/x/");
    EXPECT_TRUE(QDir(cache + "nas9/office/buh/2024").exists());
}
