// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The INI layer: cp1251 text, CR LF written, CR LF / CR / LF read.
//
// Reading: blanks (space, TAB, vertical tab) around names and values are
// removed, a section or key asked for loses only its spaces, a matching outer pair
// of quotes around a value is removed, a present empty value is the empty
// string (not the default), names match without regard to case (Cyrillic
// included), lines starting with ';' are comments, key lines before the first
// section are ignored, the first of duplicate sections or keys is the one
// read. No length limits below 2 GiB of text.
//
// Writing changes only what it must, with the bytes the Windows profile
// functions write: a new section goes straight after the last line (a CR LF
// added only when the text does not end with a line end), a new key to the end
// of its section, a replaced value stays on its line (which gets a CR LF when
// it was the unended last one), an erased section takes its header and its
// key lines; every other line stays byte for byte.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// A parsed INI text. Holds the bytes and answers from them; values are decoded
// only when asked for.
class IniText {
  public:
    // The largest text held; a larger one raises Error when made, and an edit
    // that would grow past it is refused.
    static constexpr qsizetype maxsize = 0x7fffffff;

    IniText() = default;
    explicit IniText(QByteArray bytes);

    // Section names in file order, letter case as written (duplicates included).
    QStringList sections() const;
    int sectioncount() const { return int(m_sections.size()); }
    QString sectionname(int i) const;
    // The value of `key` in the first section named `section`, or `def`.
    QString value(const QString& section, const QString& key, const QString& def) const;
    // What value(sectionname(i), key, def) answers (so a duplicate section
    // answers from the first of its name), without decoding or searching by
    // name; `key` is cp1251 bytes. The loader's fast path.
    QString valueat(int i, std::string_view key, const QString& def) const;
    // The same two answers decoded into `out`, reusing its storage, so a loop
    // over thousands of sections allocates nothing per section.
    void sectionname(int i, QString& out) const;
    void valueat(int i, std::string_view key, const QString& def, QString& out) const;
    // The same two answers as the file's cp1251 bytes, for a caller that
    // decodes them into its own buffers; valuebytes() gives nothing where
    // valueat() gives the default.
    std::string_view sectionbytes(int i) const;
    std::optional<std::string_view> valuebytes(int i, std::string_view key) const;

    // Sets `key` in the first section named `section`, adding the key or the
    // section when missing. Returns false and changes nothing when a text has
    // no cp1251 form or holds CR, LF or NUL, the section holds ']', or the key
    // is blank, holds '=' or starts with '[' or ';' after its blanks.
    bool setvalue(const QString& section, const QString& key, const QString& value);
    // Removes every section of that name with its key lines; returns whether
    // anything was removed.
    bool erasesection(const QString& section);
    const QByteArray& bytes() const { return m_bytes; }

  private:
    struct Key {
        int namebegin, nameend;
        int valuebegin, valueend;
        int linebegin, contentend, lineend; // contentend: before the line end
    };
    struct Section {
        int namebegin, nameend;
        int linebegin, contentend, lineend;
        int keybegin, keyend; // range in m_keys
        int first;            // the first section of this name (itself if none before)
        std::uint32_t hash;   // of the folded name
    };
    void parse();
    void linkduplicates();
    int findsection(std::string_view name) const;
    int findkey(const Section& s, std::string_view key) const;
    std::string_view span(int begin, int end) const;
    QByteArray m_bytes;
    std::vector<Section> m_sections;
    std::vector<Key> m_keys;
    std::vector<int> m_table; // open addressing over m_sections by name, -1 empty
};

// An INI file bound to a catalog path. Making one touches no file.
struct IniEntry {
    QString section, key, value;
};

// What one write did to its file, so the write can be taken back.
struct IniChange {
    bool written = false;             // false: the edit changed nothing, no file was written
    std::optional<QByteArray> before; // nothing: there was no file
    QByteArray after;
};

class TIniFile {
  public:
    explicit TIniFile(QString path);
    const QString& path() const { return m_path; }

    // The section names; a missing or unreadable file (or one too large to
    // hold) gives an empty list.
    void ReadSections(QStringList& list) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Creates the file when missing (its directory must exist). Atomic and
    // locked against other processes writing the same directory; a symbolic
    // link is written where it points and stays a link. Fails with
    // "Unable to write to <path>" and leaves the file as it was when the
    // directory is missing (also when it goes while waiting for the lock), the
    // lock stays taken by another process for longer than the lock wait, the
    // file is not a regular file, the file or directory lacks its owner-write
    // bit, this user may not write the file, the text has no cp1251 form, or
    // the disk refuses.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Every entry in one locked read-modify-write, in order: all of them or,
    // on any refusal or failure, none (the same errors as WriteString).
    void WriteStrings(const QList<IniEntry>& entries);
    // Same checks and failures; a section that is not there writes nothing.
    void EraseSection(const QString& section);

    // Erases the sections `erase`, then writes `entries`, in one locked
    // read-modify-write: all of it or nothing (the errors of WriteString).
    // Returns what the file held before and after.
    IniChange Change(const QStringList& erase, const QList<IniEntry>& entries);
    // Throws what Change would throw for the same edit of the file as it is now
    // (a text the file cannot hold, a file or directory that refuses writes),
    // without locking or writing anything.
    void CheckChange(const QStringList& erase, const QList<IniEntry>& entries) const;
    // Takes `change` back: when the file still holds exactly what the change
    // wrote, its old bytes are put back (the file removed when there was none),
    // so the section order is as before. Returns false and writes nothing when
    // the file holds anything else. Inside an operation that holds the
    // directory's lock, the lock is shared (see dirlocks.h), not waited for.
    bool Restore(const IniChange& change);

    // The whole file read once (empty when missing, unreadable or too large),
    // for answering many keys.
    // Reading takes no lock and writes nothing.
    IniText read() const;

  private:
    enum class Mode { Write, Check };
    template <class Edit> IniChange modify(Edit edit, Mode mode = Mode::Write) const;
    QString m_path;
};

} // namespace platform
