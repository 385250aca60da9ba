#include "support/files.h"

#include <QFile>
#include <stdexcept>

namespace testing_support {

void setmtime(const QString& path, const QDateTime& moment) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(moment, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

} // namespace testing_support
