#include "base/populate.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "base/threads.h"

namespace vexil {

void populate(void* data, std::size_t bytes, int threads) {
#ifdef MADV_POPULATE_WRITE
    // Below this the faults cost less than starting threads.
    constexpr std::size_t kWorthIt = std::size_t(16) << 20, kPerThread = std::size_t(8) << 20;
    if (data == nullptr || bytes < kWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages inside the range only: the advice must not reach memory
    // the range does not own.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page, last = (begin + bytes) / page * page;
    if (last <= first) return;
    const std::uintptr_t pages = (last - first) / page;
    const int parts = static_cast<int>(
        std::clamp<std::uintptr_t>((last - first) / kPerThread, 1, static_cast<std::uintptr_t>(std::max(threads, 1))));
    in_parts(parts, [&](int t) {
        const std::uintptr_t from = first + pages * t / parts * page, to = first + pages * (t + 1) / parts * page;
        // Advice: where it fails, writing makes the pages resident anyway.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)data, (void)bytes, (void)threads;
#endif
}

}  // namespace vexil
