#include "catalog/pathindex.h"

#include "platform/errors.h"

namespace catalog {

namespace {
[[noreturn]] void outofbounds(int i) {
    throw platform::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
}
} // namespace

QString PathIndex::at(int i) const {
    if (i < 0 || i >= size()) outofbounds(i);
    return view(i).toString();
}

QString PathIndex::directory(int i) const {
    if (i < 0 || i >= size()) outofbounds(i);
    return QStringView(m_text).mid(begin(i), m_splits[size_t(i)] - begin(i)).toString();
}

QString PathIndex::name(int i) const {
    if (i < 0 || i >= size()) outofbounds(i);
    const qsizetype split = m_splits[size_t(i)];
    return QStringView(m_text).mid(split, m_ends[size_t(i)] - split).toString();
}

void PathIndex::append(QStringView head, QStringView tail) {
    m_text.append(head);
    m_splits.push_back(m_text.size());
    m_text.append(tail);
    m_ends.push_back(m_text.size());
}

void PathIndex::clear() {
    m_text = QString();
    m_ends = {};
    m_splits = {};
}

void PathIndex::reset() {
    m_text.resize(0);
    m_ends.clear();
    m_splits.clear();
}

} // namespace catalog
