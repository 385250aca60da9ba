// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in SMB client's pools of worker processes and the file services
// on smb:// paths (see smbclient.h, smbprotocol.h).
#include "storage/smbclient.h"

#include "platform/errors.h"
#include "platform/parallel.h"
#include "storage/fileserver_posix.h"
#include "storage/sharelock.h"
#include "storage/smbprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using smbwire::Op;
using smbwire::Reader;
using smbwire::Writer;

std::atomic<bool> enabled{true};
std::atomic<int> connections{32};
std::atomic<int> idlelimit{60000};
std::mutex settingsmutex;
QString clientname;
SmbPrompt prompt;
std::function<void()> promptanswered;

std::mutex failuresmutex;
QStringList failures;
QSet<QString> failuresnoted;

void notefailure(const QString& text) {
    const std::lock_guard lock(failuresmutex);
    if (failuresnoted.contains(text)) return;
    failuresnoted.insert(text);
    failures << text;
}

std::string utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

QString workerpath() {
    // Beside the program (a build), or where the package puts helpers.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/foldarium-smb"),
                                     dir + QStringLiteral("/../libexec/foldarium/foldarium-smb")})
        if (::access(QFile::encodeName(candidate).constData(), X_OK) == 0) return candidate;
    return {};
}

// Whether the user has a Kerberos ticket cache the library can use.
bool haskerberosticket() {
    QString cache = qEnvironmentVariable("KRB5CCNAME");
    if (cache.isEmpty())
        cache = QStringLiteral("/tmp/krb5cc_%1").arg(::getuid());
    else if (cache.startsWith(QLatin1String("FILE:")))
        cache = cache.mid(5);
    else
        return true; // a keyring or a directory cache: the library looks itself
    struct stat st;
    return ::stat(QFile::encodeName(cache).constData(), &st) == 0 && st.st_size > 0;
}

bool hassessionbus() {
    return !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty();
}

// How a pool's connections authenticate.
struct Recipe {
    bool kerberos = false, keyring = false;
    SmbCredentials credentials;
};

// One worker process and its end of the socket pair.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    bool busy = false;
    int holds = 0; // files it holds open for a lock
    QElapsedTimer lastused;

    ~Worker() {
        if (fd >= 0) ::close(fd); // the worker ends at this end of file
        if (pid > 0) {
            // Asked to go by the closed socket; made to go when it lingers.
            for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                ::usleep(2000);
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
};

std::unique_ptr<Worker> spawnworker() {
    const QString path = workerpath();
    if (path.isEmpty()) return nullptr;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], smbwire::workerfd);
    const QByteArray exe = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>("foldarium-smb"), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (err != 0) {
        ::close(pair[0]);
        return nullptr;
    }
    auto w = std::make_unique<Worker>();
    w->pid = pid;
    w->fd = pair[0];
    w->lastused.start();
    return w;
}

// One request and its answer; nothing when the worker has gone.
std::optional<std::string> exchange(Worker& w, const Writer& request) {
    if (!smbwire::sendmessage(w.fd, request.framed())) return std::nullopt;
    return smbwire::receivemessage(w.fd);
}

// The connection's first words: who we are and how we prove it. 0 or errno.
int connectworker(Worker& w, const SmbPlace& place, const Recipe& r) {
    QString name;
    {
        const std::lock_guard lock(settingsmutex);
        name = clientname;
    }
    Writer request;
    request.u8(std::uint8_t(Op::Connect))
        .bytes(utf8(place.server))
        .bytes(utf8(place.share))
        .bytes(utf8(name))
        .bytes(utf8(r.credentials.user))
        .bytes(utf8(r.credentials.domain))
        .bytes(utf8(r.credentials.password))
        .u8(r.kerberos ? 1 : 0)
        .u8(r.keyring ? 1 : 0);
    const auto answer = exchange(w, request);
    if (!answer) return ECONNRESET;
    Reader reader(*answer);
    const auto status = reader.i64();
    return reader.ok() ? int(status) : EPROTO;
}

bool isauthfailure(int err) {
    return err == EACCES || err == EPERM;
}

QString connectmessage(const SmbPlace& p, int err, bool hadcredentials) {
    const QString share = QStringLiteral("\\\\%1\\%2").arg(p.server, p.share);
    switch (err) {
    case EPERM:
    case EACCES:
        return hadcredentials
                   ? QStringLiteral("Сервер %1 не прийняв ім'я користувача або пароль, або цьому "
                                    "користувачеві закрито доступ до ресурсу %2.")
                         .arg(p.server, share)
                   : QStringLiteral("Для ресурсу %1 немає облікових даних. Вкажіть їх у файлі "
                                    "%2 (рядки username=, password=, domain=) або в сховищі "
                                    "паролів стільниці.")
                         .arg(share, smbcredentialsfile(p.server));
    case ENOENT:
    case ENODEV:
        return QStringLiteral("На сервері %1 немає ресурсу %2, або сервер не знайдено.")
            .arg(p.server, share);
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
        return QStringLiteral("Сервер %1 не відповідає.").arg(p.server);
    default:
        return QStringLiteral("Не вдалося з'єднатися з ресурсом %1: %2")
            .arg(share, QString::fromLocal8Bit(std::strerror(err)));
    }
}

// The connections to one server's share.
class Pool {
  public:
    explicit Pool(SmbPlace place) : m_place(std::move(place)) {}

    // A free worker, connected: waits for one while all are busy. Throws
    // Error with the reason when the server cannot be reached.
    Worker* acquire(Worker* wanted = nullptr) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_failure.isEmpty() && m_failedat.elapsed() < 2000) throw Error(m_failure);
            if (wanted) {
                if (!has(wanted)) throw Error(QStringLiteral("gone"));
                if (!wanted->busy) return take(wanted);
            } else {
                for (auto& w : m_workers)
                    if (!w->busy) return take(w.get());
                if (m_workers.empty() && !m_connecting) {
                    m_connecting = true;
                    lock.unlock();
                    connectfirst();
                    lock.lock();
                    m_connecting = false;
                    m_changed.notify_all();
                    continue;
                }
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(200));
        }
    }

    void giveback(Worker* w) {
        const std::lock_guard lock(m_mutex);
        w->busy = false;
        w->lastused.start();
        m_changed.notify_all();
    }

    // A worker that died: replaced by a new one (connected as the others).
    Worker* replace(Worker* dead) {
        std::unique_ptr<Worker> old;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = std::find_if(m_workers.begin(), m_workers.end(),
                                         [&](const auto& w) { return w.get() == dead; });
            if (it != m_workers.end()) {
                old = std::move(*it);
                m_workers.erase(it);
            }
        }
        old.reset();
        auto fresh = connected();
        if (!fresh) return nullptr;
        const std::lock_guard lock(m_mutex);
        fresh->busy = true;
        m_workers.push_back(std::move(fresh));
        return m_workers.back().get();
    }

    void closeidle(bool all) {
        std::vector<std::unique_ptr<Worker>> closing;
        {
            const std::lock_guard lock(m_mutex);
            for (auto it = m_workers.begin(); it != m_workers.end();) {
                if (!(*it)->busy && (*it)->holds == 0 &&
                    (all || (*it)->lastused.elapsed() >= idlelimit.load())) {
                    closing.push_back(std::move(*it));
                    it = m_workers.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    void pids(std::vector<qint64>& out) {
        const std::lock_guard lock(m_mutex);
        for (const auto& w : m_workers)
            out.push_back(w->pid);
    }

    void changeholds(Worker* w, int by) {
        const std::lock_guard lock(m_mutex);
        if (has(w)) w->holds += by;
    }

    const SmbPlace& place() const { return m_place; }

    Recipe recipe() {
        const std::lock_guard lock(m_mutex);
        return m_recipe;
    }

  private:
    // Whether `w` is still one of the pool's (it may have died and gone).
    bool has(const Worker* w) const {
        return std::any_of(m_workers.begin(), m_workers.end(),
                           [&](const auto& mine) { return mine.get() == w; });
    }

    Worker* take(Worker* w) {
        w->busy = true;
        return w;
    }

    // A worker connected with the pool's recipe, or nothing.
    std::unique_ptr<Worker> connected() {
        auto w = spawnworker();
        if (!w) return nullptr;
        if (connectworker(*w, m_place, recipe()) != 0) return nullptr;
        return w;
    }

    // The first connection, finding the credentials that work; then the rest
    // of the pool in the background.
    void connectfirst() {
        int err = 0;
        std::unique_ptr<Worker> w;
        bool hadcredentials = false;
        std::vector<Recipe> tries;
        Recipe known = recipe();
        if (!known.credentials.user.isEmpty() || known.kerberos || known.keyring)
            tries.push_back(known);
        if (tries.empty()) {
            Recipe r;
            r.kerberos = haskerberosticket();
            r.keyring = hassessionbus();
            if (r.kerberos || r.keyring) tries.push_back(r);
            try {
                if (auto file = readsmbcredentialsfile(m_place.server)) {
                    Recipe f;
                    f.credentials = *file;
                    tries.push_back(f);
                }
            } catch (const Error& e) {
                fail(e.message());
                return;
            }
        }
        for (const Recipe& r : tries) {
            w = spawnworker();
            if (!w) break;
            err = connectworker(*w, m_place, r);
            if (err == 0) {
                setrecipe(r);
                break;
            }
            w.reset();
            hadcredentials = hadcredentials || !r.credentials.user.isEmpty() || r.kerberos;
            if (!isauthfailure(err)) break; // no other credentials help
        }
        if (!w && (tries.empty() || isauthfailure(err)) && !m_asked) {
            m_asked = true; // once
            if (onapplicationthread()) {
                int answer = 0;
                w = askuser(hadcredentials ? connectmessage(m_place, err, true) : QString(),
                            answer);
                if (answer != 0) {
                    err = answer; // the user's answer refused
                    hadcredentials = true;
                }
            } else if (QCoreApplication::instance()) {
                // Never from a loader's thread: asked on the application's, after this load.
                const QString why = hadcredentials ? connectmessage(m_place, err, true) : QString();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, why] {
                        int answer = 0;
                        auto asked = askuser(why, answer);
                        if (!asked) return;
                        {
                            const std::lock_guard lock(m_mutex);
                            m_failure.clear();
                            m_workers.push_back(std::move(asked));
                        }
                        fillinbackground();
                        std::function<void()> then;
                        {
                            const std::lock_guard lock(settingsmutex);
                            then = promptanswered;
                        }
                        if (then) then();
                    },
                    Qt::QueuedConnection);
            }
        }
        if (!w && tries.empty() && err == 0) err = EACCES;
        if (!w) {
            if (workerpath().isEmpty())
                fail(
                    QStringLiteral("Не знайдено програму foldarium-smb, без якої ресурс \\\\%1\\%2 "
                                   "недоступний.")
                        .arg(m_place.server, m_place.share));
            else
                fail(connectmessage(m_place, err ? err : ENOEXEC, hadcredentials));
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_failure.clear();
            m_workers.push_back(std::move(w));
        }
        fillinbackground();
    }

    // Asks the user (on the application's thread) and connects with the
    // answer: the worker, or nothing with `err` set (0: not answered).
    std::unique_ptr<Worker> askuser(const QString& why, int& err) {
        err = 0;
        SmbPrompt ask;
        {
            const std::lock_guard lock(settingsmutex);
            ask = prompt;
        }
        if (!ask) return nullptr;
        const auto given = ask(m_place.server, why);
        if (!given) return nullptr;
        Recipe r;
        r.credentials = *given;
        auto w = spawnworker();
        err = w ? connectworker(*w, m_place, r) : ENOEXEC;
        if (err != 0) {
            fail(connectmessage(m_place, err, true));
            return nullptr;
        }
        setrecipe(r);
        if (given->remember) storesecret(*w, *given);
        return w;
    }

    void storesecret(Worker& w, const SmbCredentials& c) {
        Writer request;
        request.u8(std::uint8_t(Op::StoreSecret))
            .bytes(utf8(m_place.server))
            .bytes(utf8(c.user))
            .bytes(utf8(c.domain))
            .bytes(utf8(c.password));
        (void)exchange(w, request);
    }

    void setrecipe(const Recipe& r) {
        const std::lock_guard lock(m_mutex);
        m_recipe = r;
    }

    void fail(const QString& text) {
        notefailure(text);
        const std::lock_guard lock(m_mutex);
        m_failure = text;
        m_failedat.start();
    }

    // The rest of the pool, several connections set up at once: each takes
    // a few round trips, which one after another would keep a full pool
    // away for seconds behind a slow link.
    void fillinbackground() {
        constexpr int together = 8;
        for (int i = 0; i < together; ++i)
            std::thread([this] {
                for (;;) {
                    {
                        const std::lock_guard lock(m_mutex);
                        if (int(m_workers.size()) + m_filling >= connections.load() ||
                            m_workers.empty())
                            return;
                        ++m_filling;
                    }
                    auto w = connected();
                    const std::lock_guard lock(m_mutex);
                    --m_filling;
                    if (!w) return;
                    m_workers.push_back(std::move(w));
                    m_changed.notify_all();
                }
            }).detach();
    }

    SmbPlace m_place;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_connecting = false;
    int m_filling = 0; // connections being set up in the background
    bool m_asked = false;
    Recipe m_recipe;
    QString m_failure;
    QElapsedTimer m_failedat;
};

// Every pool of the process: made once, never destroyed (the idle closer and
// background connections may still be at work when the program ends).
struct Pools {
    std::mutex mutex;
    QHash<QString, Pool*> byserver;
};

Pools& pools() {
    static Pools* p = [] {
        auto* made = new Pools;
        std::thread([made] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                std::vector<Pool*> all;
                {
                    const std::lock_guard lock(made->mutex);
                    all = {made->byserver.begin(), made->byserver.end()};
                }
                for (Pool* pool : all)
                    pool->closeidle(false);
            }
        }).detach();
        return made;
    }();
    return *p;
}

Pool& poolfor(const QString& path) {
    const SmbPlace place = smbplace(path);
    if (place.server.isEmpty() || place.share.isEmpty()) raiseioerror(ENOENT, iocode::pathnotfound);
    const QString key = place.server.toLower() + QLatin1Char('/') + place.share.toLower();
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    Pool*& pool = p.byserver[key];
    if (!pool) pool = new Pool(place);
    return *pool;
}

// An answer: its status and the rest to read.
struct Answer {
    int status = 0;
    Reader rest{std::string()};
    bool retried = false; // asked a second time after the first worker died
};

// Whether a status says the worker's connection to the server is gone,
// rather than anything about the file asked for.
bool connectionlost(int err) {
    switch (err) {
    case ECONNRESET:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ENOTCONN:
    case EPIPE:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETRESET:
        return true;
    default:
        return false;
    }
}

// Whether a status may come of a connection that broke midway (what the
// library makes of a server's socket that closed during the request): asked
// again on a fresh connection, whose answer then stands.
bool maybelost(int err) {
    return connectionlost(err) || err == EIO || err == EINVAL || err == EBADF || err == ENODATA;
}

// Asks `request` of a worker of `path`'s pool; a worker that dies, or whose
// connection to the server drops, is replaced and asked once again (after
// `beforeretry`); a second failure is an error with its text, never an
// answer that the file is missing. `at`: the worker that must answer (it
// holds a file).
Answer ask(const QString& path, const Writer& request,
           const std::function<void(Worker&)>& beforeretry = {}, Worker* at = nullptr) {
    Pool& pool = poolfor(path);
    Worker* w = pool.acquire(at);
    Answer a;
    std::optional<std::string> body = exchange(*w, request);
    const auto decode = [&] {
        a.rest = Reader(std::move(*body));
        a.status = int(a.rest.i64());
        if (!a.rest.ok()) a.status = EPROTO;
    };
    if (body) decode();
    if (!at && (!body || maybelost(a.status))) {
        w = pool.replace(w);
        a.retried = true;
        body.reset();
        if (w) {
            if (beforeretry) beforeretry(*w);
            body = exchange(*w, request);
            if (body) decode();
        }
    }
    if (w) pool.giveback(w);
    if (!body || connectionlost(a.status)) {
        const QString text =
            QStringLiteral("З'єднання з сервером %1 обірвалося.").arg(pool.place().server);
        notefailure(text);
        throw Error(text);
    }
    return a;
}

Writer request(Op op, const QString& path) {
    Writer w;
    w.u8(std::uint8_t(op)).bytes(utf8(path));
    return w;
}

FileInfo infoof(const smbwire::Status& s) {
    FileInfo info;
    info.isdir = s.isdir;
    info.isregular = s.isregular;
    info.ownerwritable = !s.readonly;
    info.size = s.size;
    info.device = s.device;
    info.inode = s.inode;
    info.mtimens = s.mtimens;
    info.ctimens = s.ctimens;
    return info;
}

// ---- the lock of a directory over SMB ----

struct HeldFile {
    QString path;
    Worker* worker;
    std::int64_t handle;
};

class SmbDirLock;

std::mutex lockmutex;
QSet<QString> lockeddirs;           // held by a thread of this process
QHash<QString, qint64> lastrelease; // when this process last let go of each
QElapsedTimer& steadyclock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
std::vector<SmbDirLock*> heldlocks; // for refresh and removedir
// Held while a lock is checked or refreshed, so it is not released meanwhile
// (recursive: the refresh names its record through the file services, which check).
std::recursive_mutex fencemutex;

QString lowerkey(const QString& dir) {
    QString d = dir;
    while (d.endsWith(QLatin1Char('/')))
        d.chop(1);
    return d.toLower();
}

QString randomhex() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

class SmbFileOps;

} // namespace

namespace {

class SmbDirLock : public DirLock {
  public:
    SmbDirLock(QString dir, QString token) : m_dir(std::move(dir)), m_token(std::move(token)) {
        m_refreshed.start();
    }
    ~SmbDirLock() override;

    QString m_dir; // without a final separator
    QString m_token;
    bool m_dropped = false;
    bool m_lost = false; // broken by another, or this process stood still too long
    std::vector<HeldFile> m_held;
    QElapsedTimer m_refreshed; // since the record was last written, by our own clock
    int m_refreshes = 0;

    QString lockpath() const { return m_dir + QLatin1Char('/') + QLatin1String(sharelockname); }
    QString recordpath() const { return lockpath() + QStringLiteral("/owner"); }
    void drop();
    void refresh();
    bool stillours();
};

QByteArray ownerrecord(const QString& token, int refreshes) {
    return "host=" + sharehostname().toUtf8() + "\nboot=" + shareboot().toLatin1() +
           "\npid=" + QByteArray::number(sharepid()) + "\ntoken=" + token.toLatin1() +
           "\ntaken=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
           "\nrefreshed=" + QByteArray::number(refreshes).rightJustified(10, '0') + "\n";
}

// The owner record's token, host and pid as a lock directory holds them.
struct SmbOwner {
    QString host, boot, token;
    qint64 pid = 0, mtime = 0;
    bool recorded = false;
    bool notdir = false; // no directory at the lock's name
};

std::optional<SmbOwner> readsmbowner(const QString& lock);
void removesmblockdir(const QString& lock);

class SmbFileOps : public FileOps {
  public:
    bool concurrent() const override { return true; }

    std::optional<FileInfo> stat(const QString& path) override {
        try {
            Answer a = ask(path, request(Op::Stat, path));
            if (a.status != 0) return std::nullopt;
            return infoof(a.rest.status());
        } catch (const Error&) {
            return std::nullopt;
        }
    }

    std::optional<FileContents> readwithinfo(const QString& path) override {
        try {
            Writer r = request(Op::Read, path);
            r.i64(maxreadsize);
            Answer a = ask(path, r);
            if (a.status != 0) return std::nullopt;
            FileContents c{infoof(a.rest.status()), {}};
            const bool read = a.rest.u8() != 0;
            std::string bytes = a.rest.bytes();
            if (read && a.rest.ok()) c.bytes = QByteArray(bytes.data(), qsizetype(bytes.size()));
            return c;
        } catch (const Error&) {
            return std::nullopt;
        }
    }

    std::optional<QByteArray> readall(const QString& path) override {
        auto c = readwithinfo(path);
        if (!c) return std::nullopt;
        return c->bytes;
    }

    std::vector<DirEntry> listdir(const QString& path) override {
        Answer a = ask(path, request(Op::List, path));
        if (a.status != 0) raiseioerror(a.status, iocode::pathnotfound);
        std::vector<DirEntry> entries;
        const auto n = a.rest.i64();
        for (std::int64_t i = 0; i < n && a.rest.ok(); ++i) {
            const std::string name = a.rest.bytes();
            const bool regular = a.rest.u8() != 0;
            entries.push_back({QString::fromUtf8(name.data(), qsizetype(name.size())), regular});
        }
        return entries;
    }

    bool exists(const QString& path) override { return stat(path).has_value(); }

    void writenew(const QString& path, const QByteArray& bytes, bool) override {
        refusereadonlydir(path);
        Writer r = request(Op::WriteNew, path);
        r.bytes(std::string(bytes.constData(), std::size_t(bytes.size())));
        // A worker killed at it may have left part of the file: gone before the second try.
        const Answer a =
            ask(path, r, [&](Worker& w) { (void)exchange(w, request(Op::Unlink, path)); });
        if (a.status != 0) raiseioerror(a.status, iocode::pathnotfound);
    }

    void renamereplace(const QString& from, const QString& to) override {
        refusereadonlydir(from);
        refusereadonlydir(to);
        if (const auto info = stat(to); info && !info->ownerwritable) raiseioerror(EACCES);
        confirmsharelock(parentof(to)); // the lock still ours, or nothing is replaced
        rename(from, to, true);
    }

    void renamenoreplace(const QString& from, const QString& to) override {
        refusereadonlydir(from);
        refusereadonlydir(to);
        confirmsharelock(parentof(to));
        rename(from, to, false);
    }

    void copynoreplace(const QString& from, const QString& to) override {
        const auto source = stat(from);
        if (!source)
            raiseioerror(ENOENT, exists(QDir::cleanPath(from + QStringLiteral("/.."))) ? 2 : 3);
        if (!source->isregular) raiseioerror(EACCES);
        refusereadonlydir(to);
        if (exists(to)) raiseioerror(EEXIST);
        // Copied to a hidden temporary (on the server itself where it can),
        // then named without replacing: a copy cut off leaves only that.
        const QString temporary = temporaryname(to);
        Writer r;
        r.u8(std::uint8_t(Op::Copy)).bytes(utf8(from)).bytes(utf8(temporary));
        const Answer a =
            ask(to, r, [&](Worker& w) { (void)exchange(w, request(Op::Unlink, temporary)); });
        if (a.status != 0) raiseioerror(a.status, iocode::pathnotfound);
        try {
            renamenoreplace(temporary, to);
        } catch (...) {
            removequietly(temporary);
            throw;
        }
        // Once named (a name made hidden loses that attribute then).
        if (!source->ownerwritable) setreadonly(to, true);
    }

    void removefile(const QString& path) override {
        if (const auto info = stat(path); info && !info->ownerwritable) raiseioerror(EACCES);
        refusereadonlydir(path);
        confirmsharelock(parentof(path));
        releaseheld(path);
        const int err = busyretried(path, [&] {
            const Answer a = ask(path, request(Op::Unlink, path));
            return a.retried && a.status == ENOENT ? 0 : a.status;
        });
        if (err != 0) raiseioerror(err, exists(parentof(path)) ? 2 : 3);
    }

    void makedir(const QString& path) override {
        refusereadonlydir(path);
        const Answer a = ask(path, request(Op::MakeDir, path));
        if (a.status != 0 && !(a.retried && a.status == EEXIST))
            raiseioerror(a.status, iocode::pathnotfound);
    }

    void removedir(const QString& path) override {
        refusereadonlydir(path);
        confirmsharelock(parentof(path));
        confirmsharelock(path);
        auto remove = [&] {
            return busyretried(path, [&] {
                const Answer a = ask(path, request(Op::RemoveDir, path));
                return a.retried && a.status == ENOENT ? 0 : a.status;
            });
        };
        int err = remove();
        if (err == ENOTEMPTY || err == EEXIST) {
            // Our own lock directory inside goes first; our holders still order our writers.
            if (dropheldlock(path)) err = remove();
        }
        if (err != 0) raiseioerror(err, iocode::pathnotfound);
    }

    std::unique_ptr<DirLock> lockdir(const QString& dir) override;

    bool maywrite(const QString& path) override {
        const auto info = stat(path);
        return info && info->ownerwritable;
    }

    QString linktarget(const QString& path) override { return path; }

    std::optional<unsigned> modebits(const QString& path) override {
        const auto info = stat(path);
        if (!info) return std::nullopt;
        return (info->isdir ? 0755u : 0644u) & (info->ownerwritable ? 07777u : ~0222u);
    }

    void setmodebits(const QString& path, unsigned mode) override {
        setreadonly(path, (mode & 0200) == 0);
    }

    void removequietly(const QString& path) noexcept override {
        try {
            releaseheld(path);
            if (ask(path, request(Op::Unlink, path)).status != 0)
                (void)ask(path, request(Op::RemoveDir, path));
        } catch (...) {
        }
    }

    void setreadonly(const QString& path, bool readonly) {
        Writer r = request(Op::SetMode, path);
        r.u8(readonly ? 1 : 0);
        const Answer a = ask(path, r);
        if (a.status != 0) raiseioerror(a.status);
    }

    static QString parentof(const QString& path) {
        QString p = path;
        while (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p.left(p.lastIndexOf(QLatin1Char('/')));
    }

    // Root-like as the server decides: a directory with the read-only
    // attribute gets no new entries from us either, as on a local disk.
    void refusereadonlydir(const QString& path) {
        if (const auto info = stat(parentof(path)); info && !info->ownerwritable)
            raiseioerror(EACCES);
    }

    // A step again while the server says the file is open elsewhere (EBUSY).
    static int busyretried(const QString& path, const std::function<int()>& step) {
        int err = 0;
        posix::busyretried(path, [&] {
            err = step();
            errno = err;
            return err == 0 ? 0 : -1;
        });
        return err;
    }

    void rename(const QString& from, const QString& to, bool replace) {
        releaseheld(to);
        releaseheld(from);
        const int err = busyretried(to, [&] {
            Writer r;
            r.u8(std::uint8_t(Op::Rename)).bytes(utf8(from)).bytes(utf8(to)).u8(replace ? 1 : 0);
            const Answer a = ask(from, r);
            // Asked again after a worker died: the first try may have done it.
            if (a.retried && a.status != 0 && !exists(from) && exists(to)) return 0;
            return a.status;
        });
        if (err == EXDEV) raiseioerror(EXDEV);
        if (err != 0) raiseioerror(err, exists(from) ? 3 : (exists(parentof(from)) ? 2 : 3));
    }

    // A file this process holds open for a lock is let go before it is
    // replaced or removed (the hold would refuse our own step too).
    static void releaseheld(const QString& path) {
        std::optional<HeldFile> held;
        {
            const std::lock_guard lock(lockmutex);
            for (SmbDirLock* l : heldlocks)
                for (auto it = l->m_held.begin(); it != l->m_held.end(); ++it)
                    if (it->path.compare(path, Qt::CaseInsensitive) == 0) {
                        held = *it;
                        l->m_held.erase(it);
                        break;
                    }
        }
        if (held) releasehold(*held);
    }

    static void releasehold(const HeldFile& h) {
        Writer r;
        r.u8(std::uint8_t(Op::Release)).i64(h.handle);
        Pool& pool = poolfor(h.path);
        try {
            (void)ask(h.path, r, {}, h.worker);
        } catch (const Error&) {
        }
        pool.changeholds(h.worker, -1);
    }

    static bool dropheldlock(const QString& dir) {
        SmbDirLock* found = nullptr;
        {
            const std::lock_guard lock(lockmutex);
            for (SmbDirLock* l : heldlocks)
                if (lowerkey(l->m_dir) == lowerkey(dir) && !l->m_dropped) found = l;
        }
        if (!found) return false;
        found->drop();
        return true;
    }
};

SmbFileOps& ops() {
    static SmbFileOps o;
    return o;
}

void SmbDirLock::drop() {
    std::vector<HeldFile> held;
    {
        const std::lock_guard lock(lockmutex);
        held.swap(m_held);
        if (m_dropped) return;
        m_dropped = true;
    }
    for (const HeldFile& h : held)
        SmbFileOps::releasehold(h);
    const auto owner = readsmbowner(lockpath());
    if (!owner || (owner->recorded && owner->token != m_token)) return; // broken meanwhile
    removesmblockdir(lockpath());
}

void SmbDirLock::refresh() {
    const std::lock_guard fence(fencemutex);
    if (m_dropped || m_lost || m_refreshed.elapsed() < stalelimit() / 4) return;
    // Too late: another may have broken it already, whatever the record says.
    if (m_refreshed.elapsed() >= stalelimit()) {
        m_lost = true;
        return;
    }
    QElapsedTimer started;
    started.start();
    const auto owner = readsmbowner(lockpath());
    if (!owner || owner->token != m_token) {
        m_lost = true;
        return;
    }
    // A new record beside, named over the old one: a reader sees one or the other.
    const QString temporary = temporaryname(recordpath());
    try {
        ops().writenew(temporary, ownerrecord(m_token, ++m_refreshes), false);
        ops().renamereplace(temporary, recordpath());
        m_refreshed = started; // counts from before the write, as its breakers do
    } catch (const Error&) {
        ops().removequietly(temporary);
    }
}

bool SmbDirLock::stillours() {
    if (!sharefencing()) return true;
    if (m_lost) return false;
    if (m_dropped) return true; // let go of on purpose, for removing the folder
    if (m_refreshed.elapsed() >= stalelimit()) {
        m_lost = true;
        return false;
    }
    // A record the server refuses for a moment is asked again; only a record seen is judged.
    std::optional<SmbOwner> owner = readsmbowner(lockpath());
    for (int again = 0; again < 5 && owner && owner->token == QLatin1String("unreadable");
         ++again) {
        pause(2 << again);
        owner = readsmbowner(lockpath());
    }
    if (!owner || !owner->recorded || owner->token != m_token) m_lost = true;
    if (!m_lost) refresh();
    return !m_lost;
}

SmbDirLock::~SmbDirLock() {
    {
        const std::lock_guard fence(fencemutex);
        const std::lock_guard lock(lockmutex);
        heldlocks.erase(std::remove(heldlocks.begin(), heldlocks.end(), this), heldlocks.end());
    }
    try {
        drop();
    } catch (...) {
    }
    const std::lock_guard lock(lockmutex);
    lockeddirs.remove(lowerkey(m_dir));
    if (lastrelease.size() > 1000) lastrelease.clear();
    lastrelease.insert(lowerkey(m_dir), steadyclock().elapsed());
}

std::optional<SmbOwner> readsmbowner(const QString& lock) {
    const auto record = ops().readwithinfo(lock + QStringLiteral("/owner"));
    SmbOwner owner;
    if (!record) {
        const auto info = ops().stat(lock);
        if (!info) return std::nullopt;
        owner.mtime = info->mtimens;
        owner.notdir = !info->isdir;
        return owner;
    }
    owner.mtime = record->info.mtimens;
    if (!record->bytes) {
        owner.recorded = true;
        owner.token = QStringLiteral("unreadable");
        return owner;
    }
    const ShareLockRecord said = parsesharelockrecord(*record->bytes);
    owner.host = said.host;
    owner.boot = said.boot;
    owner.pid = said.pid;
    owner.token = said.token;
    owner.recorded = !owner.token.isEmpty();
    return owner;
}

} // namespace

std::optional<qint64> smbservernow(const QString& dir) {
    QString d = dir;
    while (d.endsWith(QLatin1Char('/')))
        d.chop(1);
    const QString probe = d + QStringLiteral("/.foldarium-clock.tmp-") + hosttag() +
                          QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) +
                          QLatin1Char('-') + randomhex();
    try {
        ops().writenew(probe, "x", false);
    } catch (const Error&) {
        return std::nullopt;
    }
    const auto info = ops().stat(probe);
    ops().removequietly(probe);
    if (!info) return std::nullopt;
    return info->mtimens;
}

void removesmblockaside(const QString& path) {
    removesmblockdir(path);
}

namespace {

void removesmblockdir(const QString& lock) {
    // Another workstation reading the record just now keeps it (and so the
    // directory) a moment longer: asked again a few times, as on a mount.
    for (int attempt = 0; attempt < 7; ++attempt) {
        std::vector<DirEntry> inside;
        try {
            inside = ops().listdir(lock);
        } catch (const Error&) {
        }
        for (const DirEntry& e : inside)
            ops().removequietly(lock + QLatin1Char('/') + e.name);
        try {
            const Answer a = ask(lock, request(Op::RemoveDir, lock));
            if (a.status == 0 || a.status == ENOENT) return;
        } catch (const Error&) {
            return;
        }
        pause(2 << attempt);
    }
}

// Whether the lock seen belongs to an owner that is gone: this host's
// process that ended, or a record unchanged for the stale limit by the
// server's clock (one without a record: a moment only).
bool abandonedsmb(const QString& dir, const SmbOwner& owner, bool judgeage) {
    if (owner.recorded && sharelockownergone({owner.host, owner.boot, owner.token, owner.pid}))
        return true;
    if (!judgeage) return false;
    const auto now = smbservernow(dir);
    const qint64 limit = owner.recorded ? stalelimit() : std::min(stalelimit(), 2000);
    return now && *now - owner.mtime >= limit * 1'000'000;
}

// Breaks the lock seen as `seen` when it is still that one: true when it is
// gone, so taking it may be tried again at once.
bool breaksmblock(const QString& dir, const QString& lock, const SmbOwner& seen) {
    const QString breakdir = lock + QStringLiteral("/break");
    try {
        ops().makedir(breakdir);
    } catch (const IOError& e) {
        if (e.code() == iocode::pathnotfound || e.code() == iocode::filenotfound) return true;
        return false;
    }
    const auto now = readsmbowner(lock);
    if (!now || now->recorded != seen.recorded || now->token != seen.token) {
        ops().removequietly(breakdir);
        return !now;
    }
    const QString aside =
        dir + QLatin1Char('/') + QLatin1String(sharelockname) + QLatin1Char('-') + randomhex();
    try {
        ops().renamenoreplace(lock, aside);
    } catch (const Error&) {
        ops().removequietly(breakdir);
        return false;
    }
    removesmblockdir(aside);
    return true;
}

std::unique_ptr<DirLock> SmbFileOps::lockdir(const QString& path) {
    QString dir = path;
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    QElapsedTimer waited;
    waited.start();
    const auto info = stat(dir);
    if (!info || !info->isdir) raiseioerror(ENOENT, iocode::pathnotfound);
    // Taken again at once after letting go, it would keep another
    // workstation that looks only now and then waiting: a short pause first.
    qint64 released = -1;
    {
        const std::lock_guard lock(lockmutex);
        released = lastrelease.value(lowerkey(dir), -1);
    }
    if (released >= 0 && steadyclock().elapsed() - released < 100)
        pause(40 + int(QRandomGenerator::global()->bounded(60)));
    // This process's threads first, as the flock orders them on a mount.
    for (;;) {
        {
            const std::lock_guard lock(lockmutex);
            if (!lockeddirs.contains(lowerkey(dir))) {
                lockeddirs.insert(lowerkey(dir));
                break;
            }
        }
        if (waited.elapsed() >= locktimeout()) raiseioerror(EWOULDBLOCK);
        pause(10);
    }
    const QString token = randomhex();
    auto held = std::make_unique<SmbDirLock>(dir, token);
    held->m_dropped = true; // nothing of ours on the server yet
    const QString lock = held->lockpath();
    qint64 lastlook = -1000, lastage = -1000;
    qint64 notdirsince = -1; // when something other than a directory was first seen there
    for (;;) {
        // One question per look (the directory was found writable above).
        int code = 0;
        if (const Answer a = ask(lock, request(Op::MakeDir, lock)); a.status != 0)
            code = ioerrorcode(a.status, iocode::pathnotfound);
        if (code == 0) {
            held->m_dropped = false;
            held->m_refreshed.start(); // before the write: never younger than its breakers count it
            try {
                writenew(held->recordpath(), ownerrecord(token, 0), false);
            } catch (...) {
                removesmblockdir(lock);
                throw;
            }
            break;
        }
        if (code == iocode::pathnotfound || code == iocode::filenotfound) raiseioerror(ENOENT, 3);
        if (code != iocode::alreadyexists && code != iocode::inuse) raiseioerror(EACCES);
        const qint64 at = waited.elapsed();
        if (at - lastlook >= 100) {
            lastlook = at;
            const bool judgeage = at - lastage >= 500;
            if (judgeage) lastage = at;
            const auto owner = readsmbowner(lock);
            if (owner && owner->notdir) {
                // A file or the like in its place: foreign once it stays.
                if (notdirsince < 0) notdirsince = at;
                if (at - notdirsince >= 1000) refuseforeignsharelock(smbshownpath(lock));
            } else {
                notdirsince = -1;
                if (!owner ||
                    (abandonedsmb(dir, *owner, judgeage) && breaksmblock(dir, lock, *owner)))
                    continue;
            }
        }
        if (waited.elapsed() >= locktimeout()) raiseioerror(EWOULDBLOCK);
        pause(5);
    }
    // The catalog files it may write are held open so that no other client
    // of the server (another workstation, an editor) writes them meanwhile.
    for (const char* name : {"DOC.INI", "FOLDER.INI"}) {
        const QString file = dir + QLatin1Char('/') + QLatin1String(name);
        Pool& pool = poolfor(file);
        Worker* w = pool.acquire();
        std::optional<std::string> body = exchange(*w, request(Op::Hold, file));
        pool.giveback(w);
        if (!body) continue;
        Reader r(std::move(*body));
        if (r.i64() != 0) continue; // missing, or open for writing elsewhere: the rename waits then
        pool.changeholds(w, 1);
        held->m_held.push_back({file, w, r.i64()});
    }
    const std::lock_guard guard(lockmutex);
    heldlocks.push_back(held.get());
    return held;
}

} // namespace

QString smbpathofshare(const QString& unc) {
    return QStringLiteral("smb:") + unc;
}

SmbPlace smbplace(const QString& path) {
    if (!issmbpath(path)) return {};
    const QString rest = path.mid(6);
    const qsizetype a = rest.indexOf(QLatin1Char('/'));
    SmbPlace p;
    p.server = rest.left(a);
    if (a < 0) return p;
    const qsizetype b = rest.indexOf(QLatin1Char('/'), a + 1);
    p.share = rest.mid(a + 1, b < 0 ? -1 : b - a - 1);
    p.rest = b < 0 ? QString() : rest.mid(b + 1);
    return p;
}

QString smbshownpath(const QString& path) {
    if (!issmbpath(path)) return path;
    QString shown = QStringLiteral("//") + path.mid(6);
    shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return shown;
}

bool smbclientenabled() {
    static const bool found = !workerpath().isEmpty();
    return enabled.load() && found;
}

void setsmbclientenabled(bool on) {
    enabled.store(on);
}

FileOps& smbfileops() {
    return ops();
}

void setsmbprompt(SmbPrompt p, std::function<void()> answered) {
    const std::lock_guard lock(settingsmutex);
    prompt = std::move(p);
    promptanswered = std::move(answered);
}

QString smbcredentialsfile(const QString& server) {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    return config + QStringLiteral("/foldarium/credentials/") + server.toLower();
}

std::optional<SmbCredentials> readsmbcredentialsfile(const QString& server) {
    const QString path = smbcredentialsfile(server);
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) return std::nullopt;
    if ((st.st_mode & 077) != 0)
        throw Error(
            QStringLiteral("Файл облікових даних %1 можуть читати інші користувачі, тому "
                           "його не використано. Залиште доступ лише власнику: chmod 600 %1")
                .arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не вдалося прочитати файл облікових даних %1.").arg(path));
    SmbCredentials c;
    for (QByteArray line : f.read(65536).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "username" || key == "user")
            c.user = value;
        else if (key == "password" || key == "pass")
            c.password = value;
        else if (key == "domain" || key == "workgroup" || key == "dom")
            c.domain = value;
    }
    // mount.cifs also takes the domain in the user's name.
    if (const qsizetype slash = c.user.indexOf(QLatin1Char('/')); slash > 0 && c.domain.isEmpty()) {
        c.domain = c.user.left(slash);
        c.user = c.user.mid(slash + 1);
    }
    if (c.user.isEmpty()) return std::nullopt;
    return c;
}

QStringList takesmbfailures() {
    const std::lock_guard lock(failuresmutex);
    failuresnoted.clear();
    return std::exchange(failures, {});
}

void setsmbconnections(int count) {
    connections.store(std::clamp(count, 1, 32));
}

void setsmbclientname(const QString& name) {
    const std::lock_guard lock(settingsmutex);
    clientname = name;
}

void setsmbidlelimit(int milliseconds) {
    idlelimit.store(milliseconds);
}

void closesmbconnections() {
    std::vector<Pool*> all;
    {
        Pools& p = pools();
        const std::lock_guard lock(p.mutex);
        all = {p.byserver.begin(), p.byserver.end()};
        p.byserver.clear(); // a fresh pool each: new names, new credentials
    }
    for (Pool* pool : all)
        pool->closeidle(true);
}

std::vector<qint64> smbworkerpids() {
    std::vector<qint64> out;
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    for (Pool* pool : p.byserver)
        pool->pids(out);
    return out;
}

void refreshsmblocks() {
    const std::lock_guard fence(fencemutex); // none is released meanwhile
    std::vector<SmbDirLock*> all;
    {
        const std::lock_guard lock(lockmutex);
        all = heldlocks;
    }
    for (SmbDirLock* l : all)
        l->refresh();
}

void confirmsmblock(const QString& dir) {
    const std::lock_guard fence(fencemutex);
    SmbDirLock* found = nullptr;
    {
        const std::lock_guard lock(lockmutex);
        for (SmbDirLock* l : heldlocks)
            if (lowerkey(l->m_dir) == lowerkey(dir)) found = l;
    }
    if (found && !found->stillours()) raiseioerror(EWOULDBLOCK);
}

} // namespace platform
