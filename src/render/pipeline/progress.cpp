/*
 * Redraws one terminal line in place with a bar, a percentage and an estimate of the time left.
 * The constructor starts the clock and decides whether drawing is on; done wipes the line and
 * switches it off, so a later done, such as the destructor's, does nothing.
 */
#include "render/pipeline/progress.h"

#include <unistd.h>

namespace vexil::render {

Progress::Progress(std::FILE* err, int total_rows, bool enabled)
    : err_(err), total_(total_rows), on_(enabled && isatty(fileno(err))) {
    start_ = last_ = std::chrono::steady_clock::now();
}

void Progress::update(int rows) {
    if (!on_ || total_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A few redraws a second are enough to watch.
    if (rows < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double share = static_cast<double>(rows) / total_;
    const double spent = std::chrono::duration<double>(now - start_).count();
    const int width = 40, filled = static_cast<int>(share * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    // At 25 of 100 rows after 10 s the share is 0.25: ten marks, and 10 / 0.25 - 10 = 30 s left. A
    // share of zero would divide by zero.
    if (share > 0.0)
        std::fprintf(err_, "\r[%s] %3d %%  %.0f s left ", bar, static_cast<int>(share * 100), spent / share - spent);
    else
        std::fprintf(err_, "\r[%s] %3d %%", bar, 0);
    std::fflush(err_);
}

void Progress::done() {
    if (!on_) return;
    std::fprintf(err_, "\r%*s\r", 64, "");
    std::fflush(err_);
    on_ = false;
}

}  // namespace vexil::render
