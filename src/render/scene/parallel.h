// Work on [0, n) split into one contiguous chunk per thread.  The chunks
// depend only on n and the thread count, and callers write disjoint parts
// of their output, so the result is the same for any thread count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace vexil::render {

template <class Body>  // Body(uint64_t begin, uint64_t end, int chunk)
void in_chunks(uint64_t n, int threads, Body&& body) {
    const int chunks = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(std::max(threads, 1), n / 4096 + 1)));
    if (chunks == 1) {
        body(uint64_t{0}, n, 0);
        return;
    }
    std::vector<std::thread> pool;
    for (int c = 0; c < chunks; ++c) pool.emplace_back(body, n * c / chunks, n * (c + 1) / chunks, c);
    for (auto& t : pool) t.join();
}

}  // namespace vexil::render
