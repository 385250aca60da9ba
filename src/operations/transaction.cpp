#include "operations/transaction.h"

#include "platform/fileops.h"

namespace operations {

Transaction::~Transaction() {
    undo();
}

void Transaction::done(std::function<void()> undo) {
    m_undo.push_back(std::move(undo));
}

void Transaction::undo() noexcept {
    while (!m_undo.empty()) {
        const std::function<void()> step = std::move(m_undo.back());
        m_undo.pop_back();
        try {
            step();
        } catch (...) {
            // Passed over: the error that stopped the work is the one to show.
        }
    }
}

void Transaction::commit() {
    m_undo.clear();
}

void Transaction::changeini(const QString& inipath, const QStringList& erase,
                            const QList<platform::IniEntry>& entries, bool lockheld) {
    platform::TIniFile ini(inipath);
    const platform::IniChange change = ini.Change(erase, entries);
    if (!change.written) return;
    done([inipath, change, lockheld] { platform::TIniFile(inipath).Restore(change, lockheld); });
}

void Transaction::writedescription(const QString& inipath, const QString& section,
                                   const QString& description) {
    changeini(inipath, {}, {{section, QStringLiteral("Description"), description}});
}

void Transaction::erasesection(const QString& inipath, const QString& section) {
    changeini(inipath, {section}, {});
}

void Transaction::copyfile(const QString& from, const QString& to) {
    platform::fileops().copynoreplace(from, to);
    // The copy keeps the source's bits, read-only included; it is ours to remove.
    done([to] { platform::fileops().removequietly(to); });
}

void Transaction::renamefile(const QString& from, const QString& to) {
    platform::fileops().renamenoreplace(from, to);
    done([from, to] { platform::fileops().renamenoreplace(to, from); });
}

void Transaction::makedir(const QString& dir) {
    platform::fileops().makedir(dir);
    done([dir] { platform::fileops().removedir(dir); });
}

} // namespace operations
