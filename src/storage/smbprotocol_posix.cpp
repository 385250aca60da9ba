// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/smbprotocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace platform::smbwire {

namespace {

// Shifting instead of copying memory keeps the wire order the same on any host: 258 with n = 4
// goes out as the bytes 2, 1, 0, 0.
void putle(std::string& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// The caller makes sure that n bytes are there. Each char goes through uint8_t first, since a
// negative one would otherwise spread its sign over the higher bytes.
std::uint64_t getle(const char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    return v;
}

bool sendall(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing after the other side has gone would raise SIGPIPE, which
        // by default ends the process; this way it is an ordinary false.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool receiveall(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the other side closed, so a message cut off midway fails too.
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

Writer& Writer::u8(std::uint8_t v) {
    m_body.push_back(char(v));
    return *this;
}

Writer& Writer::i64(std::int64_t v) {
    putle(m_body, std::uint64_t(v), 8);
    return *this;
}

Writer& Writer::bytes(const std::string& v) {
    putle(m_body, v.size(), 4);
    m_body += v;
    return *this;
}

Writer& Writer::status(const Status& s) {
    // One byte holds the three flags: a read-only directory gives 1 | 4 = 5. Reader::status()
    // takes the fields in this same order.
    u8(std::uint8_t((s.isdir ? 1 : 0) | (s.isregular ? 2 : 0) | (s.readonly ? 4 : 0)));
    return i64(s.size)
        .i64(s.mtimens)
        .i64(s.ctimens)
        .i64(std::int64_t(s.inode))
        .i64(std::int64_t(s.device));
}

std::string Writer::framed() const {
    std::string out;
    out.reserve(m_body.size() + 4);
    putle(out, m_body.size(), 4);
    out += m_body;
    return out;
}

bool Reader::take(std::size_t n) {
    // m_at never passes the size, so the subtraction cannot wrap. A failure sticks: later fields
    // read as zero or empty even if bytes remain.
    if (!m_ok || m_body.size() - m_at < n) return m_ok = false;
    return true;
}

std::uint8_t Reader::u8() {
    if (!take(1)) return 0;
    return std::uint8_t(m_body[m_at++]);
}

std::int64_t Reader::i64() {
    if (!take(8)) return 0;
    const auto v = getle(m_body.data() + m_at, 8);
    m_at += 8;
    return std::int64_t(v);
}

std::string Reader::bytes() {
    if (!take(4)) return {};
    const auto n = std::size_t(getle(m_body.data() + m_at, 4));
    m_at += 4;
    // The length came from the message itself, so it is checked against what is left.
    if (!take(n)) return {};
    std::string v = m_body.substr(m_at, n);
    m_at += n;
    return v;
}

Status Reader::status() {
    Status s;
    const std::uint8_t kind = u8();
    s.isdir = kind & 1;
    s.isregular = kind & 2;
    s.readonly = kind & 4;
    s.size = i64();
    s.mtimens = i64();
    s.ctimens = i64();
    s.inode = std::uint64_t(i64());
    s.device = std::uint64_t(i64());
    return s;
}

bool sendmessage(int fd, const std::string& framed) {
    // The first test keeps size() - 4 from wrapping.
    return framed.size() >= 4 && framed.size() - 4 <= maxmessage &&
           sendall(fd, framed.data(), framed.size());
}

std::optional<std::string> receivemessage(int fd) {
    char head[4];
    if (!receiveall(fd, head, 4)) return std::nullopt;
    const auto n = std::uint32_t(getle(head, 4));
    // Tested before the buffer is allocated; the refused body stays unread in the stream.
    if (n > maxmessage) return std::nullopt;
    std::string body(n, '\0');
    if (!receiveall(fd, body.data(), n)) return std::nullopt;
    return body;
}

} // namespace platform::smbwire
