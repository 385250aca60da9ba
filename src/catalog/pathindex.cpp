#include "catalog/pathindex.h"

#include "platform/errors.h"

namespace catalog {

QString PathIndex::at(int i) const {
    if (i < 0 || i >= size())
        throw platform::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    return view(i).toString();
}

void PathIndex::append(QStringView head, QStringView tail) {
    m_text.append(head);
    m_text.append(tail);
    m_ends.push_back(m_text.size());
}

void PathIndex::clear() {
    m_text = QString();
    m_ends = {};
}

void PathIndex::reset() {
    m_text.resize(0);
    m_ends.clear();
}

} // namespace catalog
