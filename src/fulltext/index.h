// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The full-text index of one catalog's documents: an SQLite FTS5 database in
// the user's cache directory. It is a cache and nothing else: a damaged or
// foreign file is thrown away and made anew, and any workstation may do so.
//
// Each document is keyed by its catalog path and remembered with the file's
// identity and times, so a pass reads again only what is new or changed.
// Several processes may use one index at once (WAL, a busy timeout).
#include <QHash>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace fulltext {

// The file as the index last saw it; all zero for a file that was not there.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimens = 0;
    qint64 ctimens = 0;
    bool operator==(const Identity&) const = default;
};

// One document of the catalog as the tree shows it.
struct Document {
    QString path; // as the path index holds it
    QString description, cabinet, folder;
};

// A match: where it is, and a line of its text (or description) around the
// words, each found word between markopen and markclose.
struct Hit {
    qint64 id = 0;
    QString path, description, cabinet, folder, context;
};
inline constexpr QChar markopen = QChar(0x0002);
inline constexpr QChar markclose = QChar(0x0003);

// Thrown for an index that cannot be used; `damaged` when the file itself is
// bad, and throwing it away is the cure.
class IndexError : public std::runtime_error {
  public:
    IndexError(const std::string& what, bool damaged)
        : std::runtime_error(what), damaged(damaged) {}
    bool damaged;
};

// The text as indexed and as asked: every apostrophe between two letters
// (' ’ ʼ `) becomes ʼ, which the index takes as part of the word, and any
// other becomes a space. One code unit for one.
QString normalized(QStringView text);
// The user's words as a query of the index: each word quoted by us and taken
// as a prefix, all of them required, in any order. Empty when the text holds
// no word.
QString matchquery(QStringView words);

// A digest of the document's description, cabinet and folder, which tells a
// pass whether they changed without reading them back.
quint64 labelsof(const Document& document);

// Where the index of the catalog in `programdir` lives:
// $XDG_CACHE_HOME/foldarium/ (~/.cache/foldarium/), one file per catalog.
QString indexfile(const QString& programdir);

class Index {
  public:
    // Opens the index at `file`, or makes it (and its directory). A file
    // that is not an index of ours, or of another version, is thrown away
    // and made anew. Throws IndexError when even that fails.
    explicit Index(const QString& file);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    const QString& file() const { return m_file; }

    struct Row {
        qint64 id = 0;
        Identity identity;
        int status = 0;
        quint64 labels = 0; // labelsof() the document as indexed
        bool seen = false;  // for the caller's own use
    };
    // Every document in the index, by path.
    QHash<QString, Row> rows();

    // Writes go in transactions; a write outside one is its own.
    void begin();
    void commit();
    // The document at `path` with its text, replacing what was there.
    void put(const Document& document, const Identity& identity, int status, QStringView text);
    // New descriptions for a document whose file did not change.
    void relabel(qint64 id, const Document& document);
    void remove(qint64 id);

    // The best `limit` matches of the user's words (all of them for a
    // negative limit), best first; none for a text without words.
    // The first `contexts` of them (all for a negative number) come with their
    // line of context, which costs a read of the document's whole text.
    std::vector<Hit> search(QStringView words, int limit, int contexts = -1);
    qint64 count();

    // Throws the file away and makes it anew, empty.
    void rebuild();

  private:
    void open();
    void close();
    void make();
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const char* what);
    QString m_file;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
    sqlite3_stmt* m_put = nullptr;
    sqlite3_stmt* m_putfts = nullptr;
    sqlite3_stmt* m_dropfts = nullptr;
    sqlite3_stmt* m_relabel = nullptr;
    sqlite3_stmt* m_relabelfts = nullptr;
    sqlite3_stmt* m_remove = nullptr;
    sqlite3_stmt* m_search = nullptr;
    sqlite3_stmt* m_describe = nullptr;
    int m_contextsleft = 0; // of the running search, for foldarium_context()
};

} // namespace fulltext
