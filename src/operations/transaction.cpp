// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/transaction.h"

#include "catalog/schema.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/paths.h"

namespace operations {

using platform::fileops;

// After a commit() the step list is empty and this does nothing. The locks are a member, destroyed
// only after this body has run, so every step is taken back while they are still held.
Transaction::~Transaction() {
    rollback();
}

void Transaction::lock(const QStringList& inipaths, const QStringList& readonly) {
    // removeOne takes away a single occurrence, so a file that is both read and written stays in
    // `written`: `inipaths` {A, B, A} with `readonly` {A} leaves {B, A}, and A must then be
    // locked.
    QStringList wanted = inipaths, written = inipaths;
    for (const QString& inipath : readonly)
        written.removeOne(inipath);
    // Each retry follows the removal of at least one entry from `wanted`, so the loop ends.
    for (;;) {
        QStringList dirs;
        QStringList owners; // the INI file each directory is locked for
        // Each file adds two directories and two owners, keeping both lists in step: a failure at
        // index 3 is the link target's directory of the second file in `wanted`.
        for (const QString& inipath : wanted) {
            const QString file = platform::diskpath(inipath);
            dirs << platform::dirpart(file);
            owners << inipath;
            try {
                dirs << platform::dirpart(fileops().linktarget(file));
            } catch (const platform::Error&) {
                throw platform::unabletowrite(inipath); // a loop of links
            }
            owners << inipath;
        }
        int failed = -1;
        // A directory only read, which this user may not write (or a mount
        // that takes no writes), is read without its lock; what refuses then
        // is a directory the operation writes, and the message names it.
        const auto readwithoutlock = [&] {
            const QString owner = owners.value(failed);
            // removeAll stands last because it changes `wanted`: it runs only once both tests
            // before it have passed.
            return readonly.contains(owner) && !written.contains(owner) &&
                   wanted.removeAll(owner) > 0;
        };
        try {
            m_locks = platform::lockdirs(dirs, &failed);
            return;
        } catch (const platform::WriteRefused&) {
            if (readwithoutlock()) continue;
            throw; // tells its cause itself
        } catch (const platform::IOError& e) {
            // A missing directory passes through with its code intact, because undo() tells it by
            // that code and answers with a refusal instead of an error.
            if (e.code() == platform::iocode::pathnotfound) throw;
            if (e.code() == platform::iocode::accessdenied && readwithoutlock()) continue;
            throw platform::unabletowrite(owners.value(failed), e.refusedby());
        } catch (const platform::Error&) {
            throw platform::unabletowrite(owners.value(failed));
        }
    }
}

void Transaction::done(std::shared_ptr<const Step> step) {
    m_steps.push_back(std::move(step));
}

void Transaction::rollback() noexcept {
    while (!m_steps.empty()) {
        // The step leaves the list before it runs, so one that throws is not tried again. Going
        // from the back matters: a file made inside a new directory has to go before the directory
        // can be removed.
        const std::shared_ptr<const Step> step = std::move(m_steps.back());
        m_steps.pop_back();
        try {
            step->rollback();
        } catch (...) {
            // Passed over: the error that stopped the work is the one to show.
        }
    }
}

std::shared_ptr<const UndoRecord> Transaction::commit(const QString& what,
                                                      const QStringList& undolocks, bool folder) {
    std::shared_ptr<UndoRecord> record;
    // One step that cannot be undone denies the whole operation a record, since taking back only
    // the others would leave it half undone.
    for (const auto& step : m_steps)
        m_lost = m_lost || !step->undoable();
    if (!m_lost && !m_steps.empty()) {
        record = std::make_shared<UndoRecord>();
        record->what = what;
        record->folder = folder;
        record->locks = undolocks;
        for (const auto& step : m_steps)
            if (auto kept = step->kept()) record->steps.push_back(std::move(kept));
    }
    // Emptying the list is what keeps the destructor from taking back committed work. It comes
    // after the record is built, so an exception while building it still finds the steps here and
    // rolls them back.
    m_steps.clear();
    m_locks.release();
    return record;
}

namespace {

// The sections `erase` names that the text before held, with their descriptions.
Sections erased(const platform::IniChange& change, const QStringList& erase) {
    Sections out;
    if (erase.isEmpty() || !change.before) return out;
    const platform::IniText before(*change.before);
    const QStringList sections = before.sections();
    // Section names match whatever their case, and the entry keeps the spelling of `erase`, not
    // that of the file. Names the text did not hold are left out, so an undo does not create
    // sections that never existed.
    for (const QString& section : erase)
        if (sections.contains(section, Qt::CaseInsensitive))
            out.append({section, catalog::key::description,
                        before.value(section, catalog::key::description, QString())});
    return out;
}

} // namespace

platform::IniChange Transaction::changeini(const QString& inipath, const QStringList& erase,
                                           const QList<platform::IniEntry>& entries,
                                           StillTrue puttable, Sections* erasedout) {
    platform::TIniFile ini(inipath);
    platform::IniChange change = ini.Change(erase, entries);
    // A write that changed nothing leaves no step to take back, and `erasedout` stays as the
    // caller passed it.
    if (!change.written) return change;
    Sections removed = erased(change, erase);
    // Has to be copied out here, as `removed` is moved into the step next.
    if (erasedout) *erasedout = removed;
    done(std::make_shared<IniWrite>(inipath, change, entries, std::move(removed),
                                    std::move(puttable)));
    return change;
}

platform::IniChange Transaction::writedescription(const QString& inipath, const QString& section,
                                                  const QString& description) {
    return changeini(inipath, {}, {{section, catalog::key::description, description}});
}

platform::IniChange Transaction::erasesection(const QString& inipath, const QString& section,
                                              StillTrue puttable, Sections* erased) {
    return changeini(inipath, {section}, {}, std::move(puttable), erased);
}

void Transaction::putback(const QString& inipath, const IniDelta& delta, const Sections& added,
                          const Sections& removed) {
    const QString file = platform::diskpath(inipath);
    // The change as the file holds it now, when it still holds what it wrote.
    if (const std::optional<QByteArray> now = fileops().readall(file);
        now && checksum(*now) == delta.afterhash) {
        platform::IniChange change;
        change.written = true;
        change.after = *now;
        // Left unset when there was no file before the write, which differs from a file that was
        // there but empty.
        if (delta.existed) change.before = delta.before(*now);
        if (platform::TIniFile(inipath).Restore(change)) {
            done(std::make_shared<IniPutBack>(inipath, change));
            return;
        }
    }
    // Reached when the file has changed since, cannot be read, or was not restored. For a write
    // that erased [A] and added [B], this erases [B] and writes [A] again, in one write that is
    // itself recorded as a step.
    QStringList names;
    for (const platform::IniEntry& e : added)
        names << e.section;
    changeini(inipath, names, removed);
}

void Transaction::copyfile(const QString& from, const QString& to) {
    // Throws before anything is recorded, so a rollback never removes a file that was already at
    // `to`. The other file steps keep the same order: act first, record after.
    fileops().copynoreplace(from, to);
    // The copy keeps the source's bits, read-only included; it is ours to remove.
    platform::FileInfo info;
    if (const auto now = fileops().stat(to)) info = *now;
    // The checksum is of the copy as read back, and is empty for a file above 67108864 bytes (64
    // MiB) or one that cannot be read.
    done(std::make_shared<MadeFile>(to, info, checksumof(to)));
}

void Transaction::renamefile(const QString& from, const QString& to) {
    fileops().renamenoreplace(from, to);
    platform::FileInfo info;
    if (const auto now = fileops().stat(to)) info = *now;
    done(std::make_shared<MovedFile>(from, to, info, false));
}

bool Transaction::movefile(const QString& from, const QString& to) {
    try {
        renamefile(from, to);
        return false;
    } catch (const platform::IOError& e) {
        // Only a move between file systems falls back to copying; a taken name or any other error
        // goes to the caller. The failed rename recorded no step, so copymove() records the only
        // one.
        if (e.code() != platform::iocode::notsamedevice) throw;
    }
    copymove(from, to);
    return true;
}

void Transaction::copymove(const QString& from, const QString& to) {
    fileops().copynoreplace(from, to); // flushed before anything names it
    platform::FileInfo info;
    if (const auto now = fileops().stat(to)) info = *now;
    done(std::make_shared<MovedFile>(from, to, info, true));
}

void Transaction::makedir(const QString& dir) {
    fileops().makedir(dir);
    platform::FileInfo info;
    if (const auto now = fileops().stat(dir)) info = *now;
    done(std::make_shared<MadeDir>(dir, info));
}

void Transaction::removefile(const QString& path, const QByteArray& bytes) {
    fileops().removefile(path);
    done(std::make_shared<RemovedFile>(path, bytes));
}

void Transaction::removedir(const QString& dir) {
    fileops().removedir(dir);
    done(std::make_shared<RemovedDir>(dir));
}

void Transaction::intotrash(const platform::TrashedFile& trashed, const QString& folderdir) {
    platform::fileintotrash(trashed);
    platform::FileInfo info;
    // Looked up at its place in the trash, since the file has already left its old path.
    if (const auto now = fileops().stat(trashed.file)) info = *now;
    done(std::make_shared<TrashedFile>(trashed, info, folderdir));
}

void Transaction::lose(const QString& path) {
    // Adds no step, so a later rollback could not bring the file back. The flag is set only once
    // the removal has succeeded: if it throws, nothing was lost.
    fileops().removefile(path);
    m_lost = true;
}

} // namespace operations
