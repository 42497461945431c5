// A vector whose elements start unset: resized without being zeroed, for
// large arrays that threads then fill, so that each thread is the first to
// meet its share of the pages (and no one thread zeroes them all first).
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexil {

template <class T>
struct LeftUnset : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = LeftUnset<U>;
    };
    LeftUnset() = default;
    template <class U>
    LeftUnset(const LeftUnset<U>&) noexcept {}
    // Default-initialised: nothing written for a trivial type.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

template <class T>
using UnsetVector = std::vector<T, LeftUnset<T>>;

}  // namespace vexil
