// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generated names that may be taken already: the name of a moment repeats
// within its second and can equal the name of another moment, so a maker
// tries the following seconds' names, up to a minute on.
#include "catalog/codename.h"
#include "platform/errors.h"

#include <QDateTime>
#include <QString>

namespace operations {

// Seconds after the moment whose names are tried when the moment's own is taken.
inline constexpr int nametries = 60;

// Calls `make` with the name of `moment` + `ext`, then of each following
// second while `make` throws the existing-file error (183), and returns the
// name it made. Any other I/O error, or every name taken, gives the empty text.
template <class Make> QString takefreename(const QDateTime& moment, const QString& ext, Make make) {
    for (int s = 0; s <= nametries; ++s) {
        const QString name = catalog::generatedname(moment.addSecs(s)) + ext;
        try {
            make(name);
            return name;
        } catch (const platform::IOError& e) {
            if (e.code() != platform::iocode::alreadyexists) return {};
        }
    }
    return {};
}

} // namespace operations
