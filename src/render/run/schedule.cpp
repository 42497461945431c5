#include "render/run/schedule.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/threads.h"
#include "render/run/animation.h"
#include "render/run/cell_frames.h"
#include "render/run/draw.h"
#include "render/run/failure.h"
#include "render/run/movie.h"
#include "render/pipeline/progress.h"

namespace vexil::render {

namespace {

// Frames of this many atoms or more are traced one at a time, not two, to
// keep the memory of one scene and its tree.
constexpr size_t kTwoFramesBelow = 1000000;
// Pictures of up to this many pixels (4K) are traced into memory when two
// are traced at once.
constexpr long kTwoPicturesUpTo = 3840L * 2160L;
// A thread keeps busy on a picture of this many pixels and more; smaller
// pictures are traced several at a time, each on its share of the threads.
constexpr long kPixelsAThread = 256L * 256L;

// How many pictures of `pixels` are traced at once on `threads` threads:
// two at least (the threads one leaves idle at its last bands work on the
// next), one a thread for pictures of kPixelsAThread or fewer; one on one
// thread, which is all --threads 1 may keep busy.
int in_flight(long pixels, int threads) {
    const long share = pixels > 0 ? std::max(1L, kPixelsAThread * threads / pixels) : 1;
    return static_cast<int>(std::clamp<long>(share, std::min(2, threads), std::max(1, threads)));
}

// Pictures traced at once and finished but not yet written, at most this
// many times those traced at once.
constexpr std::size_t kQueued = 3;

// Counts the pictures whose tracing has ended, for the loop that starts
// the next as soon as any one is done.
class Finishing {
  public:
    long count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Waits until more than `n` have ended.
    void wait_beyond(long n) {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [&] { return count_ > n; });
    }
    // Marks a picture's tracing ended when it goes out of scope, whether
    // the tracing returned or threw.
    class Post {
      public:
        Post(Finishing& f, std::atomic<bool>& done) : f_(f), done_(done) {}
        ~Post() {
            done_.store(true, std::memory_order_release);
            {
                std::lock_guard<std::mutex> lock(f_.mutex_);
                ++f_.count_;
            }
            f_.ended_.notify_one();
        }

      private:
        Finishing& f_;
        std::atomic<bool>& done_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    long count_ = 0;
};

}  // namespace

// Small pictures of small frames are traced several at a time into memory,
// so that every thread has work; the files are written in frame order.  A
// picture's bytes do not depend on the threads it is traced on.
long draw_frames(const Settings& o, const RunPlan& plan, const Survey& s, Input& input, int threads, std::FILE* err,
                 double& reading, RunStats* stats) {
    const image::Format format = plan.output.format;
    auto mark = std::chrono::steady_clock::now();
    long drawn = 0, f = 0;
    std::vector<molecule::Bond> first_bonds;
    std::vector<uint8_t> first_orders;
    std::vector<molecule::ImageBond> first_image_bonds;
    bool have_first = false;
    struct InFlight {
        std::string name;
        Shot shot;
        std::shared_ptr<const std::atomic<bool>> done;
        Beside<Traced> traced;
    };
    Finishing finishing;  // outlives the pictures traced, which mark it
    std::deque<InFlight> drawing;
    long started_jobs = 0;
    std::optional<Movie> movie;
    if (plan.output.video) movie.emplace(plan.output.name, *plan.output.video, o.output, plan.segment);
    const auto started = std::chrono::steady_clock::now();
    FrameProgress progress(err, static_cast<long>(plan.drawn.size()), !o.quiet);
    long finished = 0;
    auto say = [&](const std::string& line) {
        if (o.quiet) return;
        progress.clear();
        std::fputs(line.c_str(), err);
    };
    auto finish_one = [&] {
        InFlight& front = drawing.front();
        if (movie) {
            PhaseTimer write(stats, Phase::write);
            movie->add(front.traced.get());
            drawing.pop_front();
        } else {
            const std::string line = write_traced(front.shot, front.traced.get(), front.name, stats);
            drawing.pop_front();
            say(line);
        }
        progress.update(++finished);
    };
    // The pictures finished at the front of the queue written, without
    // waiting for one still traced.
    auto write_finished = [&] {
        while (!drawing.empty() && drawing.front().done->load(std::memory_order_acquire)) finish_one();
    };
    auto mine = [&](long frame) { return plan.draws(frame); };
    try {
        // No frame after the last one drawn is read.
        const long after_last = plan.drawn.empty() ? 0 : plan.drawn.back() + 1;
        walk(
            input.start(), o.input.path, o.frames.slice, s.end >= 0 ? std::min(s.end, after_last) : after_last, f,
            [&](long g) {
                if (o.frames.bonds_first && !have_first) return g;
                const auto next = std::lower_bound(plan.drawn.begin(), plan.drawn.end(), g);
                return next == plan.drawn.end() ? kFrameLimit : *next;
            },
            [&](long frame, molecule::Molecule& m) {
                const bool bonds = !o.frames.bonds_first || !have_first;
                if (const auto dropped = ready_frame(o, m, frame, threads, bonds, stats);
                    dropped && bonds && o.input.disorder != molecule::DisorderMode::all)
                    note_unbonded(*dropped, o.input.path + " frame " + std::to_string(frame), err);
                if (o.frames.bonds_first) {
                    if (have_first) {
                        m.bonds = first_bonds;
                        m.bond_orders = first_orders;
                        m.image_bonds = first_image_bonds;
                    } else {
                        first_bonds = m.bonds;
                        first_orders = m.bond_orders;
                        first_image_bonds = m.image_bonds;
                    }
                    have_first = true;
                }
                const Shot shot = mine(frame) ? picture_shot(o, s, m, plan.slice.picture(frame)) : static_cast<const Shot&>(s);
                reading += seconds_since(mark);
                const bool small_picture = static_cast<long>(shot.width) * shot.height <= kTwoPicturesUpTo;
                // A movie's pictures all go through memory to its encoder.
                if (mine(frame) && (movie || (small_picture && m.atoms.size() < kTwoFramesBelow))) {
                    const int at_once = in_flight(static_cast<long>(shot.width) * shot.height, threads);
                    const int each = std::max(1, threads / at_once);
                    // A new picture starts as soon as any one traced is
                    // done, not only the oldest; the finished ones wait
                    // for their turn, a few times the pictures traced.
                    while (started_jobs - finishing.count() >= at_once) {
                        finishing.wait_beyond(started_jobs - at_once);
                        write_finished();
                    }
                    while (drawing.size() >= kQueued * static_cast<std::size_t>(at_once)) finish_one();
                    auto done = std::make_shared<std::atomic<bool>>(false);
                    Beside<Traced> traced([&, each, shot, done, m = std::move(m)]() mutable {
                        const Finishing::Post post(finishing, *done);
                        return trace_in_memory(o, shot, m, format, each, err, stats);
                    });
                    ++started_jobs;
                    drawing.push_back({plan.name(frame), shot, std::move(done), std::move(traced)});
                    write_finished();
                    m = molecule::Molecule{};
                    ++drawn;
                } else if (mine(frame)) {
                    while (!drawing.empty()) finish_one();
                    progress.clear();
                    const std::string line =
                        draw(o, shot, m, plan.name(frame), format, threads, err, std::chrono::steady_clock::now(), stats);
                    say(line);
                    progress.update(++finished);
                    ++drawn;
                }  // else read for its bonds only
                mark = std::chrono::steady_clock::now();
            },
            stats);
        while (!drawing.empty()) finish_one();
    } catch (const molecule::InputError& e) {
        // The file changed since the first pass: the pictures traced are
        // written, but a movie cut short is not.
        if (movie) drawing.clear();
        while (!drawing.empty()) finish_one();
        fail(ErrorKind::input, e.what());
    }
    // A run that ends in error (a frame gone bad in the first pass) leaves
    // no movie: its temporary file goes with `movie`.
    if (movie && s.error.empty()) {
        PhaseTimer write(stats, Phase::write);
        say(movie->finish(seconds_since(started)));
    }
    progress.clear();
    return drawn;
}

}  // namespace vexil::render
