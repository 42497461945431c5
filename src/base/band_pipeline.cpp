#include "base/band_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/threads.h"

namespace vexil {

namespace {

// The window: slot band % size holds band `band` once it is drawn.
class Window {
  public:
    Window(const BandJob& job, const DrawBand& draw)
        : bands_(job.bands), size_(std::clamp(job.window, 1, job.bands)), draw_(draw), done_(size_, -1) {}

    int size() const { return size_; }

    // The work of a thread besides the calling one: bands as long as there
    // are bands and room for them.
    void work(int thread) {
        std::unique_lock lock(mutex_);
        for (;;) {
            room_.wait(lock, [&] { return stopped_ || next_ >= bands_ || can_take(); });
            if (stopped_ || next_ >= bands_) return;
            draw_next(lock, thread);
        }
    }

    // Waits, drawing bands meanwhile, until band `band` is drawn; false when
    // the run stopped.
    bool wait_for(int band) {
        std::unique_lock lock(mutex_);
        while (!stopped_ && done_[band % size_] != band) {
            if (can_take()) draw_next(lock, 0);
            else ready_.wait(lock);
        }
        return !stopped_;
    }

    // Band `band` handed over: its slot is free.
    void handed(int band) {
        {
            std::lock_guard lock(mutex_);
            done_[band % size_] = -1;
            written_ = band + 1;
        }
        room_.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
        ready_.notify_all();
    }

  private:
    bool can_take() const { return next_ < bands_ && next_ < written_ + size_; }

    // Takes the next band (the lock held, can_take() true) and draws it with
    // the lock released; what the drawing throws stops the run.
    void draw_next(std::unique_lock<std::mutex>& lock, int thread) {
        const int band = next_++;
        lock.unlock();
        try {
            draw_(band, band % size_, thread);
        } catch (...) {
            stop();
            lock.lock();
            throw;
        }
        lock.lock();
        done_[band % size_] = band;
        if (band == written_) ready_.notify_one();
    }

    const int bands_;
    const int size_;
    const DrawBand& draw_;
    std::mutex mutex_;
    std::condition_variable room_;   // a slot came free, or the run stopped
    std::condition_variable ready_;  // the band to hand over is drawn, or the run stopped
    int next_ = 0;                   // the next band to draw
    int written_ = 0;                // bands handed over
    bool stopped_ = false;
    std::vector<int> done_;          // the band a slot holds once drawn, else -1
};

}  // namespace

int band_rows_for(std::size_t row_bytes) {
    return static_cast<int>(std::clamp<std::size_t>(65536 / std::max<std::size_t>(row_bytes, 1), 1, 256));
}

bool draw_bands_in_order(const BandJob& job, const DrawBand& draw, const HandBand& hand) {
    if (job.bands <= 0) return true;
    Window window(job, draw);
    Crew crew(std::clamp(job.threads, 1, job.bands));
    bool complete = true;
    crew.run([&](int thread) {
        if (thread != 0) return window.work(thread);
        try {
            for (int band = 0; band < job.bands && complete; ++band) {
                if (!window.wait_for(band)) return;  // a drawing failed: the crew rethrows it
                complete = hand(band, band % window.size());
                window.handed(band);
            }
        } catch (...) {
            window.stop();
            throw;
        }
        window.stop();  // the threads still waiting for room may end
    });
    return complete;
}

}  // namespace vexil
