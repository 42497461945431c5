// Memory made resident on several threads at once.  A large vector that
// one thread zeroes or fills takes a page fault per 4 KiB page on that
// thread; its pages made resident beforehand, split between threads, it is
// then written at the speed of memory.
#pragma once

#include <cstddef>
#include <vector>

namespace vexil {

// Makes the pages of [data, data + bytes) resident for writing, the range
// split between up to `threads` threads; nothing where the system cannot
// (the memory is then made resident as it is written).
void populate(void* data, std::size_t bytes, int threads);

// v.reserve(n), its new storage made resident by populate() when large.
template <class Vector>
void reserve_populated(Vector& v, std::size_t n, int threads) {
    if (n <= v.capacity()) return;
    v.reserve(n);
    populate(v.data(), v.capacity() * sizeof(typename Vector::value_type), threads);
}

}  // namespace vexil
