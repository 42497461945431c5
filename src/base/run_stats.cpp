/*
 * Adds up wall time, CPU time and peak memory for each phase in atomics and formats them as a text
 * table. PhaseTimer and SharedPhases read both clocks when constructed, and their finish() passes
 * the differences to RunStats::add; a null stats pointer turns either into a no-op. The getters
 * load each counter separately, so a report made while threads still add may mix older and newer
 * figures.
 */
#include "base/run_stats.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace vexil {

namespace {

int64_t to_ns(double seconds) { return static_cast<int64_t>(seconds * 1e9); }

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A failed exchange reloads `seen`, so the loop ends once the stored value is at least `v`; a
// late, smaller reading never lowers the peak.
void raise_to(std::atomic<uint64_t>& a, uint64_t v) {
    uint64_t seen = a.load(std::memory_order_relaxed);
    while (seen < v && !a.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

// Threads busy is CPU over wall seconds: 6 s of CPU in 2 s prints 3.00. A phase that never ran has
// zero wall time and prints 0.00 instead of dividing by it.
std::string line(const char* name, double wall, double cpu, uint64_t peak) {
    char text[128];
    std::snprintf(text, sizeof text, "vexil: stats: %-6s %9.3f s %6.2f threads busy  peak %9.1f MB\n", name, wall,
                  wall > 0.0 ? cpu / wall : 0.0, static_cast<double>(peak) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

const char* phase_name(Phase p) {
    static const char* const names[kPhases] = {"read", "bonds", "scene", "tree", "trace", "shade", "encode", "write"};
    return names[static_cast<int>(p)];
}

double process_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

uint64_t peak_memory_bytes() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    return static_cast<uint64_t>(u.ru_maxrss) * 1024;  // kilobytes on Linux
}

void RunStats::add(Phase p, double wall, double cpu) {
    Counter& c = phases_[static_cast<int>(p)];
    c.wall_ns.fetch_add(to_ns(wall), std::memory_order_relaxed);
    c.cpu_ns.fetch_add(to_ns(cpu), std::memory_order_relaxed);
    raise_to(c.peak, peak_memory_bytes());
}

double RunStats::seconds(Phase p) const { return 1e-9 * phases_[static_cast<int>(p)].wall_ns.load(); }
double RunStats::cpu_seconds(Phase p) const { return 1e-9 * phases_[static_cast<int>(p)].cpu_ns.load(); }
uint64_t RunStats::peak_bytes(Phase p) const { return phases_[static_cast<int>(p)].peak.load(); }

std::string RunStats::report(double whole) const {
    std::string out;
    for (int k = 0; k < kPhases; ++k) {
        const Phase p = static_cast<Phase>(k);
        out += line(phase_name(p), seconds(p), cpu_seconds(p), peak_bytes(p));
    }
    return out + line("whole", whole, process_cpu_seconds(), peak_memory_bytes());
}

PhaseTimer::PhaseTimer(RunStats* stats, Phase p) : stats_(stats), phase_(p) {
    if (!stats_) return;
    start_ = std::chrono::steady_clock::now();
    cpu_ = process_cpu_seconds();
}

void PhaseTimer::finish() {
    if (!stats_) return;
    stats_->add(phase_, since(start_), process_cpu_seconds() - cpu_);
    // Cleared so that the destructor's own call to finish() does not add the stretch twice.
    stats_ = nullptr;
}

SharedPhases::SharedPhases(RunStats* stats) : stats_(stats) {
    if (!stats_) return;
    start_ = std::chrono::steady_clock::now();
    cpu_ = process_cpu_seconds();
}

void SharedPhases::finish() {
    if (!stats_) return;
    const double wall = since(start_), cpu = process_cpu_seconds() - cpu_;
    int64_t total = 0;
    for (const auto& ns : thread_ns_) total += ns.load();
    for (int k = 0; k < kPhases; ++k) {
        const int64_t ns = thread_ns_[k].load();
        // Skipping idle phases also means that a total of zero is never divided by.
        if (ns == 0) continue;
        // With 3 s traced and 1 s shaded over all threads in a stretch of 2 s wall and 4 s CPU,
        // tracing gets 1.5 s and 3 s, shading 0.5 s and 1 s.
        const double share = static_cast<double>(ns) / static_cast<double>(total);
        stats_->add(static_cast<Phase>(k), wall * share, cpu * share);
    }
    stats_ = nullptr;
}

}  // namespace vexil
