// Where a run's time went, phase by phase: wall seconds, the threads busy
// (process CPU seconds over wall seconds) and the peak memory of the
// process when the phase ended.  Safe to add to from several threads.
//
// The phases before the picture (reading, bonds, scene, tree) are timed one
// stretch at a time on the thread that runs them.  Tracing, shading,
// encoding and writing share the threads of the pixel loop: each thread
// adds the seconds it spends in each (Shared), and the stretch's wall and
// CPU seconds are split between them in proportion when it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace vexil {

enum class Phase : int { read, bonds, scene, tree, trace, shade, encode, write };
inline constexpr int kPhases = 8;

const char* phase_name(Phase p);

// The CPU seconds of the whole process so far, every thread counted.
double process_cpu_seconds();
// The most resident memory the process has held so far, bytes.
uint64_t peak_memory_bytes();

class RunStats {
  public:
    // Adds `wall` and `cpu` seconds to phase `p` and notes the peak memory.
    void add(Phase p, double wall, double cpu);

    // The lines of the report, one a phase in order, then the whole run's
    // `whole` seconds and its threads busy and peak memory.
    std::string report(double whole) const;

    double seconds(Phase p) const;
    double cpu_seconds(Phase p) const;
    uint64_t peak_bytes(Phase p) const;

  private:
    struct Counter {
        std::atomic<int64_t> wall_ns{0}, cpu_ns{0};
        std::atomic<uint64_t> peak{0};
    };
    Counter phases_[kPhases];
};

// One stretch of a phase on the calling thread, from construction to
// finish() (or destruction); nothing when `stats` is null.
class PhaseTimer {
  public:
    PhaseTimer(RunStats* stats, Phase p);
    ~PhaseTimer() { finish(); }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;
    void finish();

  private:
    RunStats* stats_;
    Phase phase_;
    std::chrono::steady_clock::time_point start_;
    double cpu_ = 0.0;
};

// A stretch in which several phases share threads: each thread adds the
// seconds it spends in each with time(), and finish() splits the stretch's
// wall and CPU seconds between them in proportion.  Nothing when `stats` is
// null.
class SharedPhases {
  public:
    explicit SharedPhases(RunStats* stats);
    ~SharedPhases() { finish(); }
    SharedPhases(const SharedPhases&) = delete;
    SharedPhases& operator=(const SharedPhases&) = delete;

    bool on() const { return stats_ != nullptr; }
    // Runs f() and adds its seconds on this thread to phase `p`.
    template <class F>
    void time(Phase p, F&& f) {
        if (!stats_) {
            f();
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        f();
        add(p, std::chrono::steady_clock::now() - t0);
    }
    // Adds `d` spent on this thread to phase `p`, as time() does.
    void add(Phase p, std::chrono::nanoseconds d) {
        if (stats_) thread_ns_[static_cast<int>(p)].fetch_add(d.count(), std::memory_order_relaxed);
    }
    void finish();

  private:
    RunStats* stats_;
    std::chrono::steady_clock::time_point start_;
    double cpu_ = 0.0;
    std::atomic<int64_t> thread_ns_[kPhases] = {};
};

}  // namespace vexil
