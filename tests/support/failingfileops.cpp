// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/failingfileops.h"

#include "platform/errors.h"
#include "storage/fileops_posix.h"

namespace platform {

// FailingFileOps

struct FailingFileOps::Rule {
    Op op;
    int err;
    QString pathpart;
    int times; // calls still to fail; -1: every one
};

FailingFileOps::FailingFileOps(FileOps& inner)
    : ForwardingFileOps(inner), m_rules(new std::vector<Rule>) {}

FailingFileOps::~FailingFileOps() {
    // The lacking and open-elsewhere settings live in the posix layer, not in this object, so they
    // are reset here or they would outlast it; clear() also needs m_rules, so it runs before the
    // delete.
    clear();
    delete m_rules;
}

void FailingFileOps::lack(unsigned features) {
    posix::setlacking(features);
}

void FailingFileOps::openelsewhere(const QString& pathpart, int times) {
    posix::pretendopenelsewhere(pathpart, times);
}

void FailingFileOps::fail(Op op, int err, const QString& pathpart, int times) {
    m_rules->push_back({op, err, pathpart, times});
}

void FailingFileOps::clear() {
    m_rules->clear();
    posix::setlacking(0);
    posix::pretendopenelsewhere({}, 0);
}

int FailingFileOps::calls(Op op) const {
    return m_calls[int(op)].load();
}

// Counts the call even when no rule applies, then lets the first matching rule in order of fail()
// decide. A spent rule is skipped, so a later one for the same operation can take over.
bool FailingFileOps::matches(Op op, const QString& path, const QString& other, int* err) {
    ++m_calls[int(op)];
    for (Rule& rule : *m_rules) {
        if (rule.op != op || rule.times == 0) continue;
        if (rule.pathpart.isEmpty() || path.contains(rule.pathpart) ||
            (!other.isEmpty() && other.contains(rule.pathpart))) {
            // With times 2 the rule fails two calls, going 2, 1, 0; a negative count is left alone
            // and never runs out.
            if (rule.times > 0) --rule.times;
            *err = rule.err;
            return true;
        }
    }
    return false;
}

bool FailingFileOps::before(Call call, const QString& path, const QString& other) {
    if (call == Call::RemoveQuietly) {
        ++m_calls[int(call)];
        return true;
    }
    // Rules and counts for such a call therefore go under ReadAll, and calls(Call::Holds) stays 0.
    if (call == Call::Holds) call = Call::ReadAll; // a comparison is a read
    int err = 0;
    if (!matches(call, path, other, &err)) return true;
    // False makes a question answer as for a missing file; other operations throw instead.
    if (isquestion(call)) return false;
    raiseioerror(err);
}

// ScopedFailingFileOps

ScopedFailingFileOps::ScopedFailingFileOps() : m_ops(fileops()), m_previous(setfileops(&m_ops)) {}

ScopedFailingFileOps::~ScopedFailingFileOps() {
    setfileops(m_previous);
}

} // namespace platform
