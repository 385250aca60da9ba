// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/transaction.h"

#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace operations {

Transaction::~Transaction() {
    undo();
}

void Transaction::lock(const QStringList& inipaths) {
    QStringList dirs;
    QStringList owners; // the INI file each directory is locked for
    for (const QString& inipath : inipaths) {
        const QString file = platform::diskpath(inipath);
        dirs << platform::dirpart(file);
        owners << inipath;
        try {
            dirs << platform::dirpart(platform::fileops().linktarget(file));
        } catch (const platform::Error&) {
            throw platform::unabletowrite(inipath); // a loop of links
        }
        owners << inipath;
    }
    int failed = -1;
    try {
        m_locks = platform::lockdirs(dirs, &failed);
    } catch (const platform::WriteRefused&) {
        throw; // tells its cause itself
    } catch (const platform::IOError& e) {
        if (e.code() == platform::iocode::pathnotfound) throw;
        throw platform::unabletowrite(owners.value(failed), e.refusedby());
    } catch (const platform::Error&) {
        throw platform::unabletowrite(owners.value(failed));
    }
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
    m_locks.release();
}

platform::IniChange Transaction::changeini(const QString& inipath, const QStringList& erase,
                                           const QList<platform::IniEntry>& entries,
                                           StillTrue puttable) {
    platform::TIniFile ini(inipath);
    platform::IniChange change = ini.Change(erase, entries);
    if (!change.written) return change;
    done([inipath, change, puttable = std::move(puttable)] {
        if (!puttable || puttable()) platform::TIniFile(inipath).Restore(change);
    });
    return change;
}

platform::IniChange Transaction::writedescription(const QString& inipath, const QString& section,
                                                  const QString& description) {
    return changeini(inipath, {}, {{section, QStringLiteral("Description"), description}});
}

platform::IniChange Transaction::erasesection(const QString& inipath, const QString& section,
                                              StillTrue puttable) {
    return changeini(inipath, {section}, {}, std::move(puttable));
}

void Transaction::putback(const QString& inipath, const platform::IniChange& change,
                          const QStringList& added, const QList<platform::IniEntry>& removed) {
    if (!change.written) return;
    if (platform::TIniFile(inipath).Restore(change)) {
        // Taken back in turn by writing again what the change wrote.
        done([inipath, change] {
            const QString file = platform::diskpath(inipath);
            const bool asbefore = change.before ? platform::fileops().holds(file, *change.before)
                                                : !platform::fileops().stat(file);
            if (asbefore) platform::writelocked(file, change.after);
        });
        return;
    }
    changeini(inipath, added, removed);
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
