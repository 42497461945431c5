// The progress bar on standard error, drawn only while it is a terminal.
#pragma once

#include <chrono>
#include <cstdio>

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

}  // namespace vexil::render
