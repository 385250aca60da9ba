// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program and its SMB worker (foldarium-smb, one connection each)
// say to each other over a socket pair: each message a 4-byte little-endian
// length and that many bytes; a request is an operation byte and its fields,
// an answer a status (0, or the errno of the failure) and its fields. Fields
// are 8-byte little-endian integers and byte strings with a 4-byte length.
// The C++ library only, so the worker links nothing of the program's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::smbwire {

enum class Op : std::uint8_t {
    Connect = 1, // server, share, client name, user, domain, password, use kerberos, try keyring
    Stat,        // url -> file status
    Read,      // url, largest size -> file status, bytes (status 0 with isregular false: no bytes)
    List,      // url -> count, then name and kind for each
    WriteNew,  // url, bytes -> (created exclusively; removed again on failure)
    Rename,    // from, to, replace -> (replace 0: refused with EEXIST when `to` exists)
    Copy,      // from, to -> (`to` made exclusively; server-side where offered)
    Unlink,    // url
    MakeDir,   // url
    RemoveDir, // url
    SetMode,   // url, read-only -> (the DOS read-only attribute)
    SetTime,   // url, mtime ns
    Hold,      // url -> handle (opened with DENY_WRITE until Release)
    Release,   // handle
    StoreSecret, // server, user, domain, password -> (in the desktop keyring)
    Ping,        // -> (the connection is there)
};

// What a status answer carries about a file.
struct Status {
    bool isdir = false, isregular = false, readonly = false;
    std::int64_t size = 0, mtimens = 0, ctimens = 0;
    std::uint64_t inode = 0, device = 0;
};

// Builds one message.
class Writer {
  public:
    Writer& u8(std::uint8_t v);
    Writer& i64(std::int64_t v);
    Writer& bytes(const std::string& v);
    Writer& status(const Status& s);
    // The message with its length in front.
    std::string framed() const;
    const std::string& body() const { return m_body; }

  private:
    std::string m_body;
};

// Reads one message's fields in order; a field past the end (a broken
// message) makes ok() false and reads as zero or empty.
class Reader {
  public:
    explicit Reader(std::string body) : m_body(std::move(body)) {}
    std::uint8_t u8();
    std::int64_t i64();
    std::string bytes();
    Status status();
    bool ok() const { return m_ok; }
    bool atend() const { return m_at == m_body.size(); }

  private:
    bool take(std::size_t n);
    std::string m_body;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// The largest message either side accepts (a file read whole, and some room).
inline constexpr std::uint32_t maxmessage = (std::uint32_t(1) << 30) + 4096;

// Whole-message I/O on a stream descriptor, retried on EINTR: false when the
// other side has gone or the message is too long.
bool sendmessage(int fd, const std::string& framed);
std::optional<std::string> receivemessage(int fd);

// The worker's end of the socket pair.
inline constexpr int workerfd = 3;

} // namespace platform::smbwire
