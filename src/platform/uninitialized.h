// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An allocator for vectors of plain records that a loader fills in place:
// growing one leaves the new records as they are instead of writing each
// twice, which at a million nodes is most of the cost of growing.
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

template <class T> struct LeftUninitialized : std::allocator<T> {
    template <class U> struct rebind { using other = LeftUninitialized<U>; };
    LeftUninitialized() = default;
    template <class U> LeftUninitialized(const LeftUninitialized<U>&) noexcept {}

    // Only for records whose every field the caller writes before use.
    template <class U> void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace platform
