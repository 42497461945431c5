// The key-press abort.  On a terminal a watcher thread waits for a key with
// the terminal in non-canonical, no-echo mode and raises a flag, so that the
// pixel loop tests a plain flag and makes no system call per pixel.  Keys
// count only while the program is the terminal's foreground job; the watcher
// looks every 100 ms and sets the terminal again when it is back there.  When
// standard input is not a terminal no key is ever pressed.
#pragma once

#include <atomic>
#include <thread>

namespace vexil {

class KeyWatch {
  public:
    KeyWatch() = default;
    ~KeyWatch() { stop(); }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // Starts watching unless keys are locked out or stdin is no terminal;
    // started in the background, the terminal is set once it is in front.
    void start(bool lockout);
    bool pressed() const { return pressed_.load(std::memory_order_relaxed); }
    // Stops watching, drops the pressed key and restores the terminal.
    void stop();

  private:
    void watch();

    std::atomic<bool> pressed_{false};
    std::thread watcher_;
    int wake_[2] = {-1, -1};
    bool active_ = false;
};

// Restores the terminal, removes an unfinished image and ends the process
// with the signal's default action.
void install_signal_cleanup();

}  // namespace vexil
