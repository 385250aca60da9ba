// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file servers that `./dev share` mounts, each as two workstations, and
// the local directory that every share test runs on as its control.
//
// FOLDARIUM_SHARES lists them: "kind=serverdir|mountA|mountB|..." separated
// by ';', where serverdir is the shared directory as the server holds it (the
// truth a test checks) and mountA, mountB, ... are the same directory as the
// workstations see it (two at least). The kind "sftpcached" is sshfs with its
// default options, which takes no writes (see cachedshares); the built-in SMB
// client's kind ("builtin") has smb:// paths there, each workstation a child
// process with a pool of its own.
#include <QString>
#include <QStringList>
#include <vector>

namespace sharetest {

struct Share {
    QString kind;   // "local", "smb", "sftp", "builtin"
    QString server; // each ends in '/'
    QString a, b;
    QStringList stations; // every workstation's path, a and b first
    // A fresh directory `name` made through workstation A; its paths.
    Share sub(const QString& name) const;
};

// The local control first, then every mounted share that takes writes.
std::vector<Share> shares();
// The mounts whose caches could hand back a replaced file's old contents.
std::vector<Share> cachedshares();

// Runs this program again as a child doing `role` with `args`; see main.
QStringList childcommand(const QString& role, const QStringList& args);

} // namespace sharetest
