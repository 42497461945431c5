// The ordered band pipeline: every band drawn once into its slot and handed
// over once, in order, on the calling thread, whatever the threads and the
// window; a stop or a throw ends it with no later band handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/band_pipeline.h"
#include "base/threads.h"

namespace {

struct Bands {
    std::vector<int> handed;
    std::vector<std::atomic<int>> drawn;
    bool in_slot = true;        // each band read back from its own slot
    bool on_caller = true;      // each hand-over on the calling thread
    bool workers_in_range = true;
    explicit Bands(int bands) : drawn(std::max(bands, 1)) {}
};

// Draws band b as the value b into its slot; `stop_at` stops at that band.
// `throw_at` throws there, from the drawing or from the hand-over.
bool run(const vexil::BandJob& job, Bands& r, int stop_at = -1, int throw_at = -1, bool in_drawing = true) {
    std::vector<int> slots(std::max(job.window, 1), -1);
    const std::thread::id caller = std::this_thread::get_id();
    return vexil::draw_bands_in_order(
        job,
        [&](int band, int slot, int thread) {
            if (band == throw_at && in_drawing) throw std::bad_alloc();
            if (thread < 0 || thread >= job.threads) r.workers_in_range = false;
            slots[slot] = band;
            ++r.drawn[band];
        },
        [&](int band, int slot) {
            if (band == stop_at) return false;
            if (band == throw_at && !in_drawing) throw std::runtime_error("writer");
            r.in_slot &= slots[slot] == band && slot == band % std::min(job.window, job.bands);
            r.on_caller &= std::this_thread::get_id() == caller;
            r.handed.push_back(band);
            return true;
        });
}

TEST(BandPipeline, EveryBandOnceInOrderOnTheCallingThread) {
    for (int bands : {0, 1, 5, 200})
        for (int threads : {1, 2, 7, 32})
            for (int window : {1, 3, 64}) {
                SCOPED_TRACE(testing::Message() << bands << " bands, " << threads << " threads, window " << window);
                Bands r(bands);
                EXPECT_TRUE(run({bands, threads, window}, r));
                ASSERT_EQ(r.handed.size(), static_cast<size_t>(bands));
                for (int b = 0; b < bands; ++b) {
                    EXPECT_EQ(r.handed[b], b);
                    EXPECT_EQ(r.drawn[b].load(), 1);
                }
                EXPECT_TRUE(r.in_slot);
                EXPECT_TRUE(r.on_caller);
                EXPECT_TRUE(r.workers_in_range);
            }
}

TEST(BandPipeline, AStopHandsOverNoLaterBand) {
    for (int threads : {1, 3, 8})
        for (int stop_at : {0, 1, 37, 99}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stop at " << stop_at);
            Bands r(100);
            EXPECT_FALSE(run({100, threads, 4 * threads}, r, stop_at));
            ASSERT_EQ(r.handed.size(), static_cast<size_t>(stop_at));
            for (int b = 0; b < stop_at; ++b) EXPECT_EQ(r.handed[b], b);
        }
}

TEST(BandPipeline, AThrowStopsTheRunAndReachesTheCaller) {
    struct Case {
        int threads, throw_at;
        bool in_drawing;  // false: the hand-over throws
    };
    for (const Case c : {Case{4, 10, true}, Case{4, 0, true}, Case{1, 50, false}, Case{6, 99, false}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, throw at band " << c.throw_at);
        Bands r(100);
        if (c.in_drawing) EXPECT_THROW(run({100, c.threads, 8}, r, -1, c.throw_at, true), std::bad_alloc);
        else EXPECT_THROW(run({100, c.threads, 8}, r, -1, c.throw_at, false), std::runtime_error);
        EXPECT_LE(r.handed.size(), static_cast<size_t>(c.throw_at));
    }
}

TEST(BandPipeline, WithoutThreadsTheCallingThreadDrawsThemAll) {
    vexil::refuse_threads_beyond(0);
    testing::internal::CaptureStderr();
    Bands r(30);
    const bool ok = run({30, 8, 32}, r);
    const std::string note = testing::internal::GetCapturedStderr();
    vexil::refuse_threads_beyond(-1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.handed.size(), 30u);
    EXPECT_NE(note.find("going on with fewer"), std::string::npos);
}

TEST(BandPipeline, BandsOfAbout64KiB) {
    EXPECT_EQ(vexil::band_rows_for(0), 256);
    EXPECT_EQ(vexil::band_rows_for(3600), 18);
    EXPECT_EQ(vexil::band_rows_for(65537), 1);
    EXPECT_EQ(vexil::band_rows_for(100), 256);
}

}  // namespace
