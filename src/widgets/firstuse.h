// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window of the program made at its first use rather than at start-up, as
// the window model allows where nothing the user sees changes: what the first
// frame does not need waits. It reads as the window's global pointer; `->`
// and the conversion to a pointer make the window when it is not made yet.
#include <functional>
#include <utility>

namespace widgets {

template <class T> class FirstUse {
  public:
    // From now on the window is made when first used, and `made` (if any) is
    // called on it then.
    void arm(std::function<void(T*)> made = {}) {
        m_armed = true;
        m_made = std::move(made);
    }
    // Destroys the window if it was made; a null pointer until armed again.
    void destroy() {
        T* window = std::exchange(m_window, nullptr);
        m_armed = false;
        m_made = {};
        delete window;
    }
    bool made() const { return m_window != nullptr; }

    // Making it is no change anyone sees, so a const use makes it too.
    T* get() const {
        if (!m_window && m_armed) {
            m_window = new T;
            if (m_made) m_made(m_window);
        }
        return m_window;
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }

  private:
    mutable T* m_window = nullptr;
    bool m_armed = false;
    std::function<void(T*)> m_made;
};

} // namespace widgets
