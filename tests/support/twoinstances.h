// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One small catalog for tests of two instances working on it at once, and a
// check of what must always hold in it.
#include "operations/operations.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QString>

namespace testing_support {

inline const QDateTime m1(QDate(1999, 10, 4), QTime(14, 5, 9));
inline const QDateTime m2 = m1.addSecs(3600);

// Cabinet c/ with folders A (r.txt "Звіт X #1"), B (r.txt "Звіт Y #2"),
// C (s.txt "Інше #3"), D (empty), E (an empty DOC.INI), F (f.txt
// "Останній #4") and a template new/t.txt. A document's bytes are
// "document #N", N the number its description ends in.
struct Catalog {
    TempDir dir;
    Catalog();
    QString c() const { return dir.path("c/"); }
    QString f(const char* folder) const { return dir.path(QStringLiteral("c/%1/").arg(folder)); }
    operations::DocumentRef x() const { return {f("A"), "r.txt"}; }
    QString templ() const { return dir.path("c/new/t.txt"); }
};

// What is wrong with the catalog, one line each: a section naming a missing
// file or the bytes of another document, a document file without a section,
// a folder section without its directory. Empty when all is well.
QString faults(const Catalog& k);

} // namespace testing_support
