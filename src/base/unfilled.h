// A vector for large arrays of plain values that threads fill at once:
// resize() leaves new elements unwritten instead of zeroing them on the
// calling thread, so that each page is first touched by the thread that
// fills it, in parallel, and touched once.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vexil {

template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    // Default-initialized: nothing written for a plain value.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Every element resize() adds must be written before it is read.
template <class T>
using Unfilled = std::vector<T, UnfilledAllocator<T>>;

}  // namespace vexil
