// --stats: where a run's time went, printed on standard error at its end,
// one line a phase (base/run_stats.h).
#pragma once

namespace vexil::render {

struct StatsSettings {
    bool print = false;  // off: the phases are not timed at all
};

}  // namespace vexil::render
