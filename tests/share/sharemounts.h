// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file servers that `./dev share` mounts, each as two workstations, and
// the local directory that every share test runs on as its control.
//
// FOLDARIUM_SHARES lists them: "kind=serverdir|mountA|mountB" separated by
// ';', where serverdir is the shared directory as the server holds it (the
// truth a test checks) and mountA, mountB are the same directory as two
// workstations see it; the built-in SMB client's kind ("builtin") has
// smb:// paths there, each workstation a child process with a pool of its own.
#include <QString>
#include <vector>

namespace sharetest {

struct Share {
    QString kind;   // "local", "smb", "sftp", "builtin"
    QString server; // each ends in '/'
    QString a, b;
    // A fresh directory `name` made through workstation A; its three paths.
    Share sub(const QString& name) const;
};

// The local control first, then every mounted share.
std::vector<Share> shares();

// Runs this program again as a child doing `role` with `args`; see main.
QStringList childcommand(const QString& role, const QStringList& args);

} // namespace sharetest
