// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a done operation back.
#include "operations/undo.h"

#include "catalog/catalogpaths.h"
#include "operations/operations.h"
#include "operations/shown.h"
#include "operations/transaction.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/sharelock.h"

namespace operations {

namespace {

using platform::fileops;

// A value no file can hold: asks for "no such key".
const QString absent = QStringLiteral("\n");

bool unchanged(const platform::FileInfo& was, const std::optional<platform::FileInfo>& now) {
    return now && now->device == was.device && now->inode == was.inode && now->size == was.size &&
           now->mtimens == was.mtimens;
}

bool hassection(const platform::IniText& ini, const QString& section) {
    return ini.sections().contains(section, Qt::CaseInsensitive);
}

// Whether the folder directory `folderdir` (a catalog path) is still a folder
// of its cabinet: its section there, and the directory.
bool folderthere(const QString& folderdir) {
    const QString dir = folderdir.chopped(folderdir.isEmpty() ? 0 : 1);
    return folderisthere(platform::dirpart(dir), platform::namepart(dir));
}

// Whether a new folder holds nothing the user put there: at most a DOC.INI
// without sections, and our own leftover temporaries.
bool isempty(const QString& dir) {
    for (const platform::DirEntry& e : fileops().listdir(dir)) {
        if (e.isregular && platform::isourtemporary(e.name)) continue;
        if (!e.isregular && platform::issharelock(e.name)) continue; // the lock we hold
        if (!e.isregular || !catalog::isdocini(e.name)) return false;
        if (platform::TIniFile(dir + e.name).read().sectioncount() > 0) return false;
    }
    return true;
}

// Why the step cannot be taken back now; empty when it can.
QString refusal(const UndoStep& s, const UndoRecord& r) {
    const QString changed = r.folder ? undofolderchanged : undochanged;
    switch (s.kind) {
    case UndoStep::Kind::Ini: {
        const platform::IniText ini = platform::TIniFile(s.inipath).read();
        for (const platform::IniEntry& e : s.added)
            if (ini.value(e.section, e.key, absent) != e.value) return changed;
        for (const platform::IniEntry& e : s.removed)
            if (hassection(ini, e.section)) return r.folder ? undofoldertaken : undonametaken;
        return {};
    }
    case UndoStep::Kind::MadeFile:
        return unchanged(s.info, fileops().stat(s.to)) ? QString() : changed;
    case UndoStep::Kind::MovedFile:
        if (!unchanged(s.info, fileops().stat(s.to))) return changed;
        return fileops().stat(s.from) ? undonametaken : QString();
    case UndoStep::Kind::MadeDir: {
        const auto now = fileops().stat(s.to);
        if (!now || !now->isdir || now->inode != s.info.inode || now->device != s.info.device)
            return undofolderchanged;
        return isempty(s.to) ? QString() : undofoldernotempty;
    }
    case UndoStep::Kind::RemovedDir:
        return fileops().stat(s.from) ? undofoldertaken : QString();
    case UndoStep::Kind::TrashedFile:
        if (!folderthere(s.folderdir)) return undofolderchanged;
        // Restored from a file manager, or the trash emptied.
        if (!unchanged(s.info, fileops().stat(s.to)) || !fileops().stat(s.trashinfo))
            return undonotintrash;
        return fileops().stat(s.from) ? undonametaken : QString();
    }
    return changed;
}

// Whether a record's directories gone is its folder's.
bool ofafolder(const UndoRecord& r) {
    if (r.folder) return true;
    for (const UndoStep& s : r.steps)
        if (s.kind == UndoStep::Kind::TrashedFile) return true;
    return false;
}

QStringList sectionsof(const QList<platform::IniEntry>& entries) {
    QStringList out;
    for (const platform::IniEntry& e : entries)
        out << e.section;
    return out;
}

// Removes a new folder (emptied of what isempty() allows), its DOC.INI put
// back should a later step fail.
void removefolder(Transaction& tx, const QString& dir) {
    for (const platform::DirEntry& e : fileops().listdir(dir)) {
        const QString path = dir + e.name;
        if (!e.isregular && platform::issharelock(e.name)) continue; // goes with the directory
        if (platform::isourtemporary(e.name)) {
            fileops().removefile(path);
            continue;
        }
        const std::optional<QByteArray> bytes = fileops().readall(path);
        if (!bytes) throw platform::IOError(5);
        fileops().removefile(path);
        tx.done([path, b = *bytes] { platform::writelocked(path, b); });
    }
    fileops().removedir(dir);
    tx.done([dir] { fileops().makedir(dir); });
}

// Makes a removed folder again, with its DOC.INI.
void makefolder(Transaction& tx, const UndoStep& s) {
    tx.makedir(s.from);
    if (!s.docini) return;
    const QString path = s.from + s.docininame;
    fileops().writenew(path, *s.docini);
    tx.done([path] { fileops().removefile(path); });
}

} // namespace

UndoStep inistep(const QString& inipath, const platform::IniChange& change,
                 const QStringList& erased, const QList<platform::IniEntry>& written) {
    UndoStep s{UndoStep::Kind::Ini, inipath, change, written, {}, {}, {}, {}, {}, {}, {}, {}};
    const platform::IniText before(change.before.value_or(QByteArray()));
    for (const QString& section : erased)
        if (hassection(before, section))
            s.removed.append({section, QStringLiteral("Description"),
                              before.value(section, QStringLiteral("Description"), QString())});
    return s;
}

Outcome undo(const UndoRecord& r) {
    const QString what = r.what.isEmpty() ? QString() : r.what + QLatin1Char('\r');
    Transaction tx;
    try {
        tx.lock(r.locks);
    } catch (const platform::IOError& e) {
        if (e.code() != platform::iocode::pathnotfound) throw;
        return {what + (ofafolder(r) ? undofolderchanged : undochanged), true};
    }
    for (const UndoStep& s : r.steps)
        if (const QString why = refusal(s, r); !why.isEmpty()) return {what + why, true};

    std::vector<QString> removals; // files to remove last: that cannot be taken back
    for (auto it = r.steps.rbegin(); it != r.steps.rend(); ++it) {
        const UndoStep& s = *it;
        switch (s.kind) {
        case UndoStep::Kind::Ini:
            tx.putback(s.inipath, s.change, sectionsof(s.added), s.removed);
            break;
        case UndoStep::Kind::MadeFile:
            removals.push_back(s.to);
            break;
        case UndoStep::Kind::MovedFile:
            try {
                tx.renamefile(s.to, s.from);
            } catch (const platform::IOError& e) {
                if (e.code() != platform::iocode::notsamedevice)
                    throw; // moved across file systems, copied back
                tx.copyfile(s.to, s.from);
                removals.push_back(s.to);
            }
            break;
        case UndoStep::Kind::MadeDir:
            removefolder(tx, s.to);
            break;
        case UndoStep::Kind::RemovedDir:
            makefolder(tx, s);
            break;
        case UndoStep::Kind::TrashedFile:
            tx.renamefile(s.to, s.from); // the trash is on the file's own volume
            removals.push_back(s.trashinfo);
            break;
        }
    }
    for (const QString& file : removals)
        fileops().removefile(file);
    tx.commit();
    return {};
}

} // namespace operations
