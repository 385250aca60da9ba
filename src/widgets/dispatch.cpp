// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dispatch.h"

#include "widgets/msgbox.h"

#include <stdexcept>

namespace widgets {

// Turns whatever the handler throws into an error box and a false result the caller can act on.
bool dispatch(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showerror(e);
    } catch (...) {
        // A thrown value of another type has no what() to show.
        showerror(std::runtime_error("Unknown error"));
    }
    return false;
}

} // namespace widgets
