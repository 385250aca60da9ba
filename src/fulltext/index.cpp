// SPDX-License-Identifier: GPL-3.0-or-later
#include "fulltext/index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>

namespace fulltext {

namespace {

// "Fldx": what tells our index from any other SQLite file.
constexpr int applicationid = 0x466c6478;
// Raised whenever the tables or what goes into them change: an older file is
// then thrown away rather than read.
constexpr int schemaversion = 4;

bool isapostrophe(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || u == u'\u2019' || u == u'\u02bc' || u == u'`';
}

bool isword(QChar c) {
    return c.isLetterOrNumber() || c.unicode() == u'\u02bc';
}

QString text(sqlite3_stmt* s, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(s, column));
}

// Binds a text by copy: the statement outlives the temporary UTF-8.
void bind(sqlite3_stmt* s, int i, QStringView value) {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool damagedcode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

} // namespace

QString normalized(QStringView text) {
    QString out = text.toString();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!isapostrophe(out[i])) continue;
        const bool inword = i > 0 && i + 1 < n && out[i - 1].isLetter() && out[i + 1].isLetter();
        out[i] = inword ? QChar(0x02bc) : QChar(u' ');
    }
    return out;
}

QString matchquery(QStringView words) {
    const QString text = normalized(words);
    QStringList terms;
    for (qsizetype i = 0; i < text.size();) {
        if (!isword(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isword(text[end]))
            ++end;
        // A word holds letters, digits and ʼ only; quoting it still keeps any
        // later change of the word's letters from reaching the query syntax.
        QString word = text.mid(i, end - i);
        word.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms << QLatin1Char('"') + word + QLatin1String("\"*");
        i = end;
    }
    return terms.join(QLatin1Char(' '));
}

quint64 labelsof(const Document& d) {
    // FNV-1a over the three texts and a separator after each: the same in
    // every run, unlike qHash.
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QString* text : {&d.description, &d.cabinet, &d.folder}) {
        for (const QChar c : *text)
            h = (h ^ c.unicode()) * 0x100000001b3ULL;
        h = (h ^ 0xffffu) * 0x100000001b3ULL;
    }
    return h;
}

QString indexfile(const QString& programdir) {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache)) cache = QDir::homePath() + "/.cache";
    // The catalog's identity is where its bookcase lies.
    const QString where = QFileInfo(programdir).absoluteFilePath();
    const QByteArray key =
        QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return cache + "/foldarium/fulltext-" + QString::fromLatin1(key) + ".sqlite";
}

Index::Index(const QString& file) : m_file(file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    try {
        open();
    } catch (const IndexError& error) {
        if (!error.damaged) throw;
        rebuild();
    }
}

Index::~Index() {
    close();
}

void Index::close() {
    for (sqlite3_stmt* s : m_statements)
        sqlite3_finalize(s);
    m_statements.clear();
    m_put = m_putfts = m_dropfts = m_relabel = m_relabelfts = m_remove = m_search = m_describe =
        nullptr;
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Index::fail(const char* what) {
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
    const std::string message = std::string(what) + ": " +
                                (m_db ? sqlite3_errmsg(m_db) : "cannot open") + " (" +
                                QFile::encodeName(m_file).toStdString() + ")";
    throw IndexError(message, damagedcode(code));
}

sqlite3_stmt* Index::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        fail("prepare");
    m_statements.push_back(s);
    return s;
}

namespace {

void exec(sqlite3* db, const char* sql, const std::function<void(const char*)>& fail) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
}

int pragma(sqlite3* db, const char* sql, const std::function<void(const char*)>& fail) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(sql);
    const int rc = sqlite3_step(s);
    const int value = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sql);
    return value;
}

} // namespace

void Index::open() {
    close();
    const QByteArray name = QFile::encodeName(m_file);
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        fail("open");
    sqlite3_extended_result_codes(m_db, 1);
    // Another instance indexing the same catalog holds the write lock for
    // one short transaction at a time.
    sqlite3_busy_timeout(m_db, 10000);
    const auto failer = [this](const char* what) { fail(what); };
    if (pragma(m_db, "SELECT count(*) FROM sqlite_schema", failer) == 0) make();
    const int id = pragma(m_db, "PRAGMA application_id", failer);
    const int version = pragma(m_db, "PRAGMA user_version", failer);
    if (id != applicationid || version != schemaversion)
        throw IndexError("not an index of this version", true);
    exec(m_db, "PRAGMA synchronous=NORMAL", failer);
    m_put = prepare(
        "INSERT INTO docs(path, device, inode, size, mtime, ctime, status, label, cabinet, folder,"
        " labels) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(path) DO UPDATE"
        " SET device=?2, inode=?3, size=?4, mtime=?5, ctime=?6, status=?7, label=?8, cabinet=?9,"
        " folder=?10, labels=?11 RETURNING id");
    m_dropfts = prepare("DELETE FROM fts WHERE rowid=?1");
    m_putfts = prepare("INSERT INTO fts(rowid, description, body) VALUES(?1, ?2, ?3)");
    m_relabel = prepare("UPDATE docs SET label=?2, cabinet=?3, folder=?4, labels=?5 WHERE id=?1");
    m_relabelfts = prepare("UPDATE fts SET description=?2 WHERE rowid=?1");
    m_remove = prepare("DELETE FROM docs WHERE id=?1");
    // The line of context reads the document's whole text again, so only
    // the first matches in rank order ask for it: FTS5 sorts by rank itself
    // and the columns are made row by row as they are stepped, so the CASE
    // stops snippet() after the first `contexts` rows.
    if (sqlite3_create_function(
            m_db, "foldarium_context", 0, SQLITE_UTF8, &m_contextsleft,
            [](sqlite3_context* c, int, sqlite3_value**) {
                int* left = static_cast<int*>(sqlite3_user_data(c));
                sqlite3_result_int(c, *left != 0);
                if (*left > 0) --*left;
            },
            nullptr, nullptr) != SQLITE_OK)
        fail("function");
    m_search = prepare("SELECT rowid, CASE WHEN foldarium_context()"
                       " THEN snippet(fts, -1, char(2), char(3), '…', 14) END"
                       " FROM fts WHERE fts MATCH ?1 ORDER BY rank LIMIT ?2");
    m_describe = prepare("SELECT path, label, cabinet, folder FROM docs WHERE id=?1");
}

void Index::make() {
    const auto failer = [this](const char* what) { fail(what); };
    // While another instance turns the new file to WAL, SQLite answers busy
    // at once, without the busy handler: wait for it as the handler would.
    for (int waited = 0;; waited += 10) {
        const int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) break;
        if ((rc & 0xff) != SQLITE_BUSY || waited >= 10000) fail("PRAGMA journal_mode=WAL");
        sqlite3_sleep(10);
    }
    // Two instances may find the file empty at once: the second to take the
    // write lock finds the first's tables and makes nothing.
    exec(m_db, "BEGIN IMMEDIATE", failer);
    if (pragma(m_db, "SELECT count(*) FROM sqlite_schema", failer) > 0) {
        exec(m_db, "COMMIT", failer);
        return;
    }
    exec(m_db,
         "CREATE TABLE docs(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
         " device INTEGER, inode INTEGER, size INTEGER, mtime INTEGER, ctime INTEGER,"
         " status INTEGER, label TEXT, cabinet TEXT, folder TEXT, labels INTEGER);"
         // Letters fold their case in every script; diacritics stay, since
         // й and и, ї and і are different letters.
         "CREATE VIRTUAL TABLE fts USING fts5(description, body,"
         " tokenize=\"unicode61 remove_diacritics 0 tokenchars 'ʼ'\");"
         // A word in the description weighs more than one in the text.
         "INSERT INTO fts(fts, rank) VALUES('rank', 'bm25(4.0, 1.0)');",
         failer);
    // In the same transaction, so another instance never sees our tables
    // without our mark and takes the file for a foreign one.
    exec(m_db,
         ("PRAGMA application_id=" + std::to_string(applicationid) +
          "; PRAGMA user_version=" + std::to_string(schemaversion) + "; COMMIT;")
             .c_str(),
         failer);
}

void Index::rebuild() {
    close();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_file + QLatin1String(suffix));
    open();
}

QHash<QString, Index::Row> Index::rows() {
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT id, path, device, inode, size, mtime, ctime, status, labels FROM docs";
    if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) fail("read");
    QHash<QString, Row> rows;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(s, 0);
        r.identity = {quint64(sqlite3_column_int64(s, 2)), quint64(sqlite3_column_int64(s, 3)),
                      sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5),
                      sqlite3_column_int64(s, 6)};
        r.status = sqlite3_column_int(s, 7);
        r.labels = quint64(sqlite3_column_int64(s, 8));
        rows.insert(text(s, 1), r);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) fail("read");
    return rows;
}

void Index::begin() {
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("begin");
}

void Index::commit() {
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        fail("commit");
    }
}

namespace {

// Steps a statement that returns no row, or one whose first column is kept.
template <class Fail> qint64 run(sqlite3_stmt* s, Fail&& fail) {
    const int rc = sqlite3_step(s);
    const qint64 first = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
    return first;
}

} // namespace

void Index::put(const Document& d, const Identity& identity, int status, QStringView body) {
    const auto failed = [this] { fail("write"); };
    bind(m_put, 1, d.path);
    sqlite3_bind_int64(m_put, 2, qint64(identity.device));
    sqlite3_bind_int64(m_put, 3, qint64(identity.inode));
    sqlite3_bind_int64(m_put, 4, identity.size);
    sqlite3_bind_int64(m_put, 5, identity.mtimens);
    sqlite3_bind_int64(m_put, 6, identity.ctimens);
    sqlite3_bind_int(m_put, 7, status);
    bind(m_put, 8, d.description);
    bind(m_put, 9, d.cabinet);
    bind(m_put, 10, d.folder);
    sqlite3_bind_int64(m_put, 11, qint64(labelsof(d)));
    const qint64 id = run(m_put, failed);
    sqlite3_bind_int64(m_dropfts, 1, id);
    run(m_dropfts, failed);
    sqlite3_bind_int64(m_putfts, 1, id);
    bind(m_putfts, 2, normalized(d.description));
    bind(m_putfts, 3, normalized(body));
    run(m_putfts, failed);
}

void Index::relabel(qint64 id, const Document& d) {
    const auto failed = [this] { fail("write"); };
    sqlite3_bind_int64(m_relabel, 1, id);
    bind(m_relabel, 2, d.description);
    bind(m_relabel, 3, d.cabinet);
    bind(m_relabel, 4, d.folder);
    sqlite3_bind_int64(m_relabel, 5, qint64(labelsof(d)));
    run(m_relabel, failed);
    sqlite3_bind_int64(m_relabelfts, 1, id);
    bind(m_relabelfts, 2, normalized(d.description));
    run(m_relabelfts, failed);
}

void Index::remove(qint64 id) {
    const auto failed = [this] { fail("write"); };
    sqlite3_bind_int64(m_remove, 1, id);
    run(m_remove, failed);
    sqlite3_bind_int64(m_dropfts, 1, id);
    run(m_dropfts, failed);
}

std::vector<Hit> Index::search(QStringView words, int limit, int contexts) {
    std::vector<Hit> hits;
    const QString query = matchquery(words);
    if (query.isEmpty() || limit == 0) return hits;
    const QByteArray utf8 = query.toUtf8();
    auto step = [this](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(s);
            fail("search");
        }
        return rc == SQLITE_ROW;
    };
    sqlite3_bind_text(m_search, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int(m_search, 2, limit);
    m_contextsleft = contexts;
    while (step(m_search)) {
        Hit hit;
        hit.id = sqlite3_column_int64(m_search, 0);
        hit.context = text(m_search, 1);
        hits.push_back(hit);
    }
    sqlite3_reset(m_search);
    for (Hit& hit : hits) {
        sqlite3_bind_int64(m_describe, 1, hit.id);
        if (step(m_describe)) {
            hit.path = text(m_describe, 0);
            hit.description = text(m_describe, 1);
            hit.cabinet = text(m_describe, 2);
            hit.folder = text(m_describe, 3);
        }
        sqlite3_reset(m_describe);
    }
    return hits;
}

qint64 Index::count() {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM docs", -1, &s, nullptr) != SQLITE_OK)
        fail("count");
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    return n;
}

} // namespace fulltext
