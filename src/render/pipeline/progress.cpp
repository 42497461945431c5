/*
 * Draws progress by rewriting one terminal line in place: a bar for the rows of one picture, a
 * line of text for a run of pictures. Both start their clock at construction, work out the time
 * left from the average pace since then, and drop updates that follow the last drawing too
 * closely, unless the total is reached.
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
    // After 30 of 120 rows in 5 s the share is 0.25: 10 of 40 cells are filled, and 5 / 0.25 - 5 =
    // 15 s are left.
    const double share = static_cast<double>(rows) / total_;
    const double spent = std::chrono::duration<double>(now - start_).count();
    const int width = 40, filled = static_cast<int>(share * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    if (share > 0.0)
        std::fprintf(err_, "\r[%s] %3d %%  %.0f s left ", bar, static_cast<int>(share * 100), spent / share - spent);
    else
        std::fprintf(err_, "\r[%s] %3d %%", bar, 0);
    std::fflush(err_);
}

void Progress::done() {
    if (!on_) return;
    // 64 blanks cover the bar's text with up to six digits of seconds. Switching off afterwards
    // makes the destructor's call print nothing, and later updates too.
    std::fprintf(err_, "\r%*s\r", 64, "");
    std::fflush(err_);
    on_ = false;
}

FrameProgress::FrameProgress(std::FILE* err, long total, bool enabled)
    : err_(err), total_(total), on_(enabled && total > 1 && isatty(fileno(err))) {
    start_ = last_ = std::chrono::steady_clock::now();
}

std::string FrameProgress::text(long done, long total, double seconds) {
    char line[128];
    // Without a picture done or time spent there is no rate to divide by. Otherwise 50 of 200 in
    // 10 s is 5.0 a second, and the other 150 take 30 s.
    if (done <= 0 || seconds <= 0.0) {
        std::snprintf(line, sizeof line, "%ld of %ld pictures", done, total);
    } else {
        const double rate = static_cast<double>(done) / seconds;
        std::snprintf(line, sizeof line, "%ld of %ld pictures, %.1f a second, %.0f s left", done, total, rate,
                      static_cast<double>(total - done) / rate);
    }
    return line;
}

void FrameProgress::update(long done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string line = text(done, total_, std::chrono::duration<double>(now - start_).count());
    std::fprintf(err_, "\r%s\033[K", line.c_str());
    std::fflush(err_);
    shown_ = true;
}

// Unlike Progress::done this leaves drawing switched on, so a later update brings the line back.
void FrameProgress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    shown_ = false;
}

}  // namespace vexil::render
