// SPDX-License-Identifier: GPL-3.0-or-later
// foldarium-smb: one connection to an SMB server for the program, which
// starts several of these and talks to each over the socket pair at fd 3
// (see storage/smbprotocol.h). One connection per process: Samba's client
// library shares state between the threads of a process in ways that fail
// now and then under parallel session set-ups and with Cyrillic names.
// Credentials arrive over the socket only, never on the command line or in
// the environment, and are never written anywhere.
#include "storage/smbprotocol.h"

#include <libsecret/secret.h>
#include <libsmbclient.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::smbwire;

namespace {

struct Credentials {
    std::string user, domain, password;
};

SMBCCTX* context = nullptr;
Credentials credentials;
std::map<std::int64_t, SMBCFILE*> holds;
std::int64_t nexthold = 1;

// The password goes from memory before the process ends, whichever way.
void forget(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void copyout(const std::string& from, char* to, int size) {
    if (size <= 0) return;
    const std::size_t n = std::min<std::size_t>(from.size(), std::size_t(size - 1));
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

void authenticate(SMBCCTX*, const char*, const char*, char* wg, int wglen, char* un, int unlen,
                  char* pw, int pwlen) {
    if (!credentials.domain.empty()) copyout(credentials.domain, wg, wglen);
    copyout(credentials.user, un, unlen);
    copyout(credentials.password, pw, pwlen);
}

// The library reads names from its URLs percent-decoded: every byte but the
// plain ones is encoded, so a '%' or a '?' in a name stays itself.
std::string url(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    const std::string scheme = "smb://";
    std::string out = scheme;
    for (std::size_t i = path.rfind(scheme, 0) == 0 ? scheme.size() : 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (std::isalnum(c) || std::strchr("/._-~:", c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

Status statusof(const struct stat& st) {
    Status s;
    s.isdir = S_ISDIR(st.st_mode);
    s.isregular = S_ISREG(st.st_mode);
    s.readonly = (st.st_mode & S_IWUSR) == 0;
    s.size = st.st_size;
    s.mtimens = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ctimens = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.inode = std::uint64_t(st.st_ino);
    s.device = std::uint64_t(st.st_dev);
    return s;
}

Writer failed(int err) {
    Writer w;
    w.i64(err ? err : EIO);
    return w;
}

Writer done() {
    Writer w;
    w.i64(0);
    return w;
}

// ---- the desktop keyring (Secret Service), when a session bus is there ----

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.foldarium.SmbServer",
        SECRET_SCHEMA_NONE,
        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

bool haskeyring() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

// The secret holds user, domain and password, one a line.
bool lookupkeyring(const std::string& server, Credentials& out) {
    if (!haskeyring()) return false;
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(schema(), nullptr, &error, "server", server.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!secret) return false;
    std::string text(secret);
    secret_password_free(secret);
    const auto a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1);
    const bool ok = b != std::string::npos;
    if (ok) {
        out.user = text.substr(0, a);
        out.domain = text.substr(a + 1, b - a - 1);
        out.password = text.substr(b + 1);
    }
    forget(text);
    return ok;
}

int storekeyring(const std::string& server, const Credentials& c) {
    if (!haskeyring()) return ENOTSUP;
    std::string text = c.user + '\n' + c.domain + '\n' + c.password;
    const std::string label = "Foldarium: " + server;
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                   nullptr, &error, "server", server.c_str(), nullptr);
    if (error) g_error_free(error);
    forget(text);
    return stored ? 0 : EACCES;
}

// ---- the connection ----

int connect(Reader& r) {
    const std::string server = r.bytes(), share = r.bytes(), client = r.bytes();
    credentials.user = r.bytes();
    credentials.domain = r.bytes();
    credentials.password = r.bytes();
    const bool kerberos = r.u8() != 0, keyring = r.u8() != 0;
    if (!r.ok()) return EINVAL;
    if (credentials.user.empty() && keyring) lookupkeyring(server, credentials);
    context = smbc_new_context();
    if (!context) return ENOMEM;
    smbc_setDebug(context, 0);
    smbc_setFunctionAuthDataWithContext(context, authenticate);
    smbc_setOptionUseKerberos(context, kerberos);
    smbc_setOptionFallbackAfterKerberos(context, 1);
    smbc_setOptionUseCCache(context, kerberos);
    smbc_setOptionNoAutoAnonymousLogin(context, 1);
    smbc_setOptionOpenShareMode(context, SMBC_SHAREMODE_DENY_NONE);
    smbc_setTimeout(context, 20000);
    if (!client.empty()) smbc_setNetbiosName(context, client.c_str());
    if (!smbc_init_context(context)) return errno ? errno : EIO;
    // At least SMB2; signing and encryption as the server requires them.
    smbc_setOptionProtocols(context, "SMB2_02", "SMB3");
    smbc_set_context(context);
    struct stat st;
    const std::string root = url("smb://" + server + "/" + share + "/");
    if (smbc_getFunctionStat(context)(context, root.c_str(), &st) != 0) return errno ? errno : EIO;
    return 0;
}

// Whether the program has let go of this connection (it ended, or was
// killed): a long copy stops then instead of finishing for nobody.
bool abandoned() {
    pollfd p{workerfd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int stopifabandoned(off_t, void*) {
    return abandoned() ? 0 : 1;
}

// Reads everything from an open file: false on a read failure.
bool readopen(SMBCFILE* f, std::string& out, std::int64_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = smbc_getFunctionRead(context)(context, f, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (std::int64_t(out.size()) + n > limit) return errno = EFBIG, false;
        if (out.size() % (std::size_t(8) << 20) < std::size_t(n) && abandoned())
            return errno = ECANCELED, false;
        out.append(buffer, std::size_t(n));
    }
}

bool writeopen(SMBCFILE* f, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = smbc_getFunctionWrite(context)(context, f, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void closefile(SMBCFILE* f) {
    smbc_getFunctionClose(context)(context, f);
}

Writer readfile(const std::string& u, std::int64_t limit) {
    SMBCFILE* f = smbc_getFunctionOpen(context)(context, u.c_str(), O_RDONLY, 0);
    if (!f) return failed(errno);
    struct stat st;
    if (smbc_getFunctionFstat(context)(context, f, &st) != 0) {
        const int err = errno;
        closefile(f);
        return failed(err);
    }
    Writer w = done();
    w.status(statusof(st));
    std::string bytes;
    bool read = false;
    if (S_ISREG(st.st_mode) && st.st_size <= limit) {
        bytes.reserve(std::size_t(st.st_size));
        read = readopen(f, bytes, limit);
    }
    closefile(f);
    w.u8(read ? 1 : 0).bytes(read ? bytes : std::string());
    return w;
}

Writer list(const std::string& u) {
    SMBCFILE* d = smbc_getFunctionOpendir(context)(context, u.c_str());
    if (!d) return failed(errno);
    std::vector<std::pair<std::string, bool>> entries;
    while (const smbc_dirent* e = smbc_getFunctionReaddir(context)(context, d)) {
        const std::string name(e->name);
        if (name == "." || name == "..") continue;
        if (e->smbc_type != SMBC_FILE && e->smbc_type != SMBC_DIR) continue;
        entries.emplace_back(name, e->smbc_type == SMBC_FILE);
    }
    smbc_getFunctionClosedir(context)(context, d);
    Writer w = done();
    w.i64(std::int64_t(entries.size()));
    for (const auto& [name, regular] : entries)
        w.bytes(name).u8(regular ? 1 : 0);
    return w;
}

int unlinkfile(const std::string& u) {
    return smbc_getFunctionUnlink(context)(context, u.c_str()) == 0 ? 0 : errno;
}

bool hiddenname(const std::string& u) {
    const std::size_t slash = u.rfind('/');
    return slash != std::string::npos && u.compare(slash + 1, 1, ".") == 0;
}

// A file made under a hidden name (a temporary, ".name.tmp-...") keeps the
// server's hidden attribute when it is named, and a hidden file refuses to
// be overwritten by other programs (Windows ones included): once named, it
// is a plain archive file (the caller makes it read-only afterwards).
void makeplain(const std::string& u) {
    static const char archive[] = "0x20";
    (void)smbc_getFunctionSetxattr(context)(context, u.c_str(), "system.dos_attr.mode", archive,
                                            sizeof archive - 1, 0);
}

int writenew(const std::string& u, const std::string& bytes) {
    SMBCFILE* f =
        smbc_getFunctionOpen(context)(context, u.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!f) return errno ? errno : EIO;
    const bool written = writeopen(f, bytes.data(), bytes.size());
    int err = written ? 0 : errno;
    if (smbc_getFunctionClose(context)(context, f) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) unlinkfile(u);
    return err;
}

bool exists(const std::string& u) {
    struct stat st;
    return smbc_getFunctionStat(context)(context, u.c_str(), &st) == 0;
}

int plainrename(const std::string& from, const std::string& to) {
    return smbc_getFunctionRename(context)(context, from.c_str(), context, to.c_str()) == 0 ? 0
                                                                                            : errno;
}

// A hidden name beside `to` that the program's clean-up knows as a temporary
// (".name.tmp-" and 16 hex digits) and takes only once it is stale. Made from
// `from`, which is unique to one replace, so that the program's second try of
// a replace whose worker died between its two renames finds what the first
// left aside.
std::string asidename(const std::string& to, const std::string& from) {
    const std::size_t slash = to.rfind('/');
    static const char hex[] = "0123456789abcdef";
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : from) {
        h ^= std::uint64_t(static_cast<unsigned char>(c));
        h *= 1099511628211ull;
    }
    std::string digits;
    for (int i = 0; i < 16; ++i) {
        digits.push_back(hex[h & 15]);
        h >>= 4;
    }
    return to.substr(0, slash + 1) + "." + to.substr(slash + 1) + ".tmp-" + digits;
}

int renamefile(const std::string& from, const std::string& to, bool replace) {
    // The library's own rename over a name removes the target first, which
    // a file open elsewhere turns into a deletion pending until it closes:
    // without replace a taken name is refused here (the caller holds the
    // lock), and a replace moves the old file aside first, so that it is
    // never gone before the new one has its name.
    const bool named = hiddenname(from) && !hiddenname(to);
    const std::string aside = replace ? asidename(to, from) : std::string();
    const bool earliertry = replace && exists(aside); // a try whose worker died midway
    if (earliertry && !exists(from)) {
        // It had named the new file: only the old one is left aside.
        if (!exists(to)) return ENOENT;
        if (named) makeplain(to);
        (void)unlinkfile(aside);
        return 0;
    }
    if (!exists(to)) {
        const int err = plainrename(from, to);
        if (err == 0 && named) makeplain(to);
        if (err == 0 && earliertry) (void)unlinkfile(aside);
        return err;
    }
    if (!replace) return EEXIST;
    if (earliertry) (void)unlinkfile(aside);
    if (const int err = plainrename(to, aside)) return err;
    if (const int err = plainrename(from, to)) {
        (void)plainrename(aside, to);
        return err;
    }
    if (named) makeplain(to);
    (void)unlinkfile(aside);
    return 0;
}

int copyfile(const std::string& from, const std::string& to) {
    SMBCFILE* in = smbc_getFunctionOpen(context)(context, from.c_str(), O_RDONLY, 0);
    if (!in) return errno;
    struct stat st;
    if (smbc_getFunctionFstat(context)(context, in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EACCES;
        closefile(in);
        return err;
    }
    SMBCFILE* out =
        smbc_getFunctionOpen(context)(context, to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!out) {
        const int err = errno;
        closefile(in);
        return err;
    }
    // On the server where it offers that (no data through this machine);
    // read and write otherwise.
    int err = 0;
    const off_t spliced = st.st_size > 0
                              ? smbc_getFunctionSplice(context)(context, in, out, st.st_size,
                                                                stopifabandoned, nullptr)
                              : 0;
    if (spliced != st.st_size && abandoned()) {
        err = ECANCELED;
    } else if (spliced != st.st_size) {
        std::string bytes;
        if (smbc_getFunctionLseek(context)(context, in, 0, SEEK_SET) != 0 ||
            smbc_getFunctionLseek(context)(context, out, 0, SEEK_SET) != 0 ||
            !readopen(in, bytes, std::int64_t(1) << 40) ||
            !writeopen(out, bytes.data(), bytes.size()))
            err = errno ? errno : EIO;
    }
    closefile(in);
    if (smbc_getFunctionClose(context)(context, out) != 0 && err == 0) err = errno ? errno : EIO;
    if (err == 0) {
        struct timeval times[2] = {{st.st_atim.tv_sec, st.st_atim.tv_nsec / 1000},
                                   {st.st_mtim.tv_sec, st.st_mtim.tv_nsec / 1000}};
        (void)smbc_getFunctionUtimes(context)(context, to.c_str(), times);
    }
    if (err != 0) unlinkfile(to);
    return err;
}

int setreadonly(const std::string& u, bool readonly) {
    const char* value = readonly ? "0x01" : "0x80";
    return smbc_getFunctionSetxattr(context)(context, u.c_str(), "system.dos_attr.mode", value,
                                             std::strlen(value), 0) == 0
               ? 0
               : errno;
}

int settime(const std::string& u, std::int64_t mtimens) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(mtimens / 1'000'000'000);
    times[0].tv_usec = times[1].tv_usec = suseconds_t((mtimens % 1'000'000'000) / 1000);
    return smbc_getFunctionUtimes(context)(context, u.c_str(), times) == 0 ? 0 : errno;
}

Writer hold(const std::string& u) {
    // No other client may write the file while it is open with this share mode.
    smbc_setOptionOpenShareMode(context, SMBC_SHAREMODE_DENY_WRITE);
    SMBCFILE* f = smbc_getFunctionOpen(context)(context, u.c_str(), O_RDONLY, 0);
    const int err = errno;
    smbc_setOptionOpenShareMode(context, SMBC_SHAREMODE_DENY_NONE);
    if (!f) return failed(err);
    const std::int64_t handle = nexthold++;
    holds[handle] = f;
    Writer w = done();
    w.i64(handle);
    return w;
}

int release(std::int64_t handle) {
    const auto it = holds.find(handle);
    if (it == holds.end()) return EBADF;
    closefile(it->second);
    holds.erase(it);
    return 0;
}

Writer status(int err) {
    return err == 0 ? done() : failed(err);
}

Writer answer(Reader& r) {
    const Op op = Op(r.u8());
    if (op == Op::Connect) return status(connect(r));
    if (op == Op::StoreSecret) {
        const std::string server = r.bytes();
        Credentials c{r.bytes(), r.bytes(), r.bytes()};
        const int err = r.ok() ? storekeyring(server, c) : EINVAL;
        forget(c.password);
        return status(err);
    }
    if (!context) return failed(ENOTCONN);
    errno = 0;
    switch (op) {
    case Op::Stat: {
        const std::string u = url(r.bytes());
        struct stat st;
        if (smbc_getFunctionStat(context)(context, u.c_str(), &st) != 0) return failed(errno);
        Writer w = done();
        w.status(statusof(st));
        return w;
    }
    case Op::Read: {
        const std::string u = url(r.bytes());
        return readfile(u, r.i64());
    }
    case Op::List:
        return list(url(r.bytes()));
    case Op::WriteNew: {
        const std::string u = url(r.bytes());
        return status(writenew(u, r.bytes()));
    }
    case Op::Rename: {
        const std::string from = url(r.bytes()), to = url(r.bytes());
        return status(renamefile(from, to, r.u8() != 0));
    }
    case Op::Copy: {
        const std::string from = url(r.bytes()), to = url(r.bytes());
        return status(copyfile(from, to));
    }
    case Op::Unlink:
        return status(unlinkfile(url(r.bytes())));
    case Op::MakeDir: {
        const std::string u = url(r.bytes());
        return status(smbc_getFunctionMkdir(context)(context, u.c_str(), 0777) == 0 ? 0 : errno);
    }
    case Op::RemoveDir: {
        const std::string u = url(r.bytes());
        return status(smbc_getFunctionRmdir(context)(context, u.c_str()) == 0 ? 0 : errno);
    }
    case Op::SetMode: {
        const std::string u = url(r.bytes());
        return status(setreadonly(u, r.u8() != 0));
    }
    case Op::SetTime: {
        const std::string u = url(r.bytes());
        return status(settime(u, r.i64()));
    }
    case Op::Hold:
        return hold(url(r.bytes()));
    case Op::Release:
        return status(release(r.i64()));
    case Op::Ping:
        return done();
    default:
        return failed(ENOSYS);
    }
}

} // namespace

int main() {
    // Nothing of this process reaches a terminal or a core file: it holds a password.
    signal(SIGPIPE, SIG_IGN);
    ::close(0);
    if (::open("/dev/null", O_RDWR) != 0) return 1;
    ::dup2(0, 1);
    ::dup2(0, 2);
    ::prctl(PR_SET_DUMPABLE, 0);
    for (;;) {
        std::optional<std::string> message = receivemessage(workerfd);
        if (!message) break; // the program has let go of this connection
        Reader r(std::move(*message));
        const Writer w = answer(r);
        if (!sendmessage(workerfd, w.framed())) break;
    }
    for (auto& [handle, f] : holds)
        closefile(f);
    forget(credentials.password);
    if (context) smbc_free_context(context, 1);
    return 0;
}
