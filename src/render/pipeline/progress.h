// The progress bar of a picture and the progress line of a run of many, on
// standard error, drawn only while it is a terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vexil::render {

class Progress {
  public:
    Progress(std::FILE* err, int total_rows, bool enabled);
    ~Progress() { done(); }
    void update(int rows_done);
    // Clears the bar's line.
    void done();

  private:
    std::FILE* err_;
    int total_;
    bool on_;
    std::chrono::steady_clock::time_point start_, last_;
};

// A run of many pictures: how many are done of all, pictures a second and
// the time left, redrawn a few times a second on one line.
class FrameProgress {
  public:
    FrameProgress(std::FILE* err, long total, bool enabled);
    ~FrameProgress() { clear(); }
    void update(long done);
    // Clears the line, for a line of the run's own or at its end.
    void clear();
    // The line's text: "37 of 1000 pictures, 31.2 a second, 31 s left".
    static std::string text(long done, long total, double seconds);

  private:
    std::FILE* err_;
    long total_;
    bool on_, shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace vexil::render
