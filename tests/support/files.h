#pragma once
// Small file helpers for tests.
#include <QDateTime>
#include <QString>

namespace testing_support {

// Sets a file's last-write time (local time).
void setmtime(const QString& path, const QDateTime& moment);

} // namespace testing_support
