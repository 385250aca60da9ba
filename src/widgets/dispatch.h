// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every event handler runs through here: what it throws is shown in the
// default error box and ends that event; nothing crosses Qt's event loop.
#include <functional>

namespace widgets {

// Runs `handler`; an error it throws goes to the default error box. Returns
// false when it threw.
bool dispatch(const std::function<void()>& handler);

// A slot for connect() that runs `handler` through dispatch().
template <class... Args, class F> auto guarded(F handler) {
    return [handler](Args... args) { dispatch([&] { handler(args...); }); };
}

} // namespace widgets
