// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>

namespace testing_support {

// ReadWrite keeps the contents, and it creates the file when it is missing. The file must be open
// for setFileTime() to work.
void setmtime(const QString& path, const QDateTime& moment) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(moment, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

// Made here rather than by running mkfifo: a program started from a test
// thread hides that thread's later locks from ThreadSanitizer (see child.cpp).
void makefifo(const QString& path) {
    // mkfifo() also fails when the path already exists, so that throws too. The mode 0600 is
    // further limited by the umask.
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.toStdString());
}

FileTree filetree(const QString& dir) {
    FileTree tree;
    const QDir root(dir);
    // System is needed to list broken links and special files. Links to directories are listed but
    // not entered, as FollowSymlinks isn't given.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = root.relativeFilePath(path);
        // Links are tested first because isDir() follows them: a link to a directory would
        // otherwise be stored as "<dir>".
        if (info.isSymLink()) {
            // symLinkTarget() gives an absolute path, so a relative link is stored by the place it
            // leads to.
            tree.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            tree.insert(name, "<dir>");
        } else {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + path.toStdString());
            tree.insert(name, f.readAll());
        }
    }
    return tree;
}

// Equal trees give an empty text. With before {a: 1, b: 2} and after {b: 3, c: 4} the lines are
// "gone: a", "changed: b" and "new: c".
QString treediff(const FileTree& before, const FileTree& after) {
    QString out;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            out += QStringLiteral("gone: %1\n").arg(it.key());
        else if (after.value(it.key()) != it.value())
            out += QStringLiteral("changed: %1\n").arg(it.key());
    }
    // Names in both trees were compared above, so only the added ones are left.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key())) out += QStringLiteral("new: %1\n").arg(it.key());
    return out;
}

} // namespace testing_support
