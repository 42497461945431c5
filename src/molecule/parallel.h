// Work spread over threads of its own for the set-up of a picture: reading,
// bonds and, above this folder, the scene and its tree.
#pragma once

#include <thread>
#include <vector>

namespace vexil {

// Runs f(0) .. f(parts - 1), f(0) on the calling thread and each other part
// on a thread of its own; returns when all are done.
template <class Part, class F>
void in_parts(Part parts, F&& f) {
    std::vector<std::thread> pool;
    for (Part t = 1; t < parts; ++t) pool.emplace_back(f, t);
    f(Part{0});
    for (std::thread& t : pool) t.join();
}

}  // namespace vexil
