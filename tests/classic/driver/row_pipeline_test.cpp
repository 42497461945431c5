// The rows in parallel: every row handed to the writer once, in file order,
// on the calling thread, with the bytes one thread renders; a stop asked for
// ends the writing at once, whatever the number of workers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "classic/driver/console.h"
#include "classic/driver/row_pipeline.h"
#include "classic/driver/rows.h"
#include "classic/driver/run.h"
#include "classic/scene/scene.h"
#include "classic/test_util.h"
#include "classic/trace/prepared.h"
#include "classic/trace/trace.h"

namespace {

// The bucky ball prepared for a picture of w x h.
void prepare(int w, int h) {
    // Settings and scene are globals shared by all the tests in this process, so the reset comes
    // before the assignments and nothing of an earlier size is left over.
    vexil::reset_all();
    vexil::settings.width = w;
    vexil::settings.height = h;
    vexil::settings.xyz_rotation = {20, -35, 10};
    vexil::settings.filename1 = std::string(VEXIL_EXAMPLES) + "/bucky.coo";
    vexil::scene.viewer = {w / 2.0, h / 2.0, 1000.0};
    // A failed ASSERT returns from the lambda alone, so the scene is not prepared when the
    // coordinates could not be read.
    vexil_test::capture([] {
        ASSERT_TRUE(vexil::get_sphere_vals(vexil::console));
        ASSERT_TRUE(vexil::prepare_scene());
    });
}

// What the writer callback received; the flag starts true and is and-ed per row, so one row from
// another thread leaves it false for good.
struct Written {
    std::vector<int> rows;
    std::vector<uint8_t> bytes;
    bool on_calling_thread = true;
};

// A negative stop_after never asks for a stop. Otherwise the stop holds once that many rows are
// written, so 0 asks for it before the first row.
bool render(const vexil::PreparedScene& p, int workers, int stop_after, Written* out) {
    const std::thread::id caller = std::this_thread::get_id();
    return vexil::render_rows(
        p, workers, [&] { return stop_after >= 0 && static_cast<int>(out->rows.size()) >= stop_after; },
        [&](int y, const uint8_t* bytes, std::size_t size) {
            out->rows.push_back(y);
            out->bytes.insert(out->bytes.end(), bytes, bytes + size);
            out->on_calling_thread &= std::this_thread::get_id() == caller;
        },
        nullptr);
}

}  // namespace

TEST(RowPipeline, EveryRowOnceInOrderWithTheBytesOfOneThread) {
    struct Size {
        int w, h;
    };
    // Besides an ordinary odd size: seven rows of no bytes, a single row, no rows at all, and a
    // single column.
    for (Size s : {Size{61, 45}, Size{0, 7}, Size{9, 1}, Size{5, 0}, Size{1, 30}}) {
        prepare(s.w, s.h);
        const vexil::PreparedScene p = vexil::freeze_scene(vexil::scene, s.w, s.h);
        std::vector<uint8_t> alone;
        vexil::RowScratch scratch;
        // Three bytes a pixel: 183 for width 61, none for width 0.
        std::vector<uint8_t> row(3 * s.w);
        for (int y = 0; y < s.h; ++y) {
            vexil::render_row(p, scratch, y, row.data());
            alone.insert(alone.end(), row.begin(), row.end());
        }
        // With 32 workers every size but the first has fewer rows than workers.
        for (int workers : {1, 2, 7, 32}) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << ", " << workers << " workers");
            Written out;
            EXPECT_TRUE(render(p, workers, -1, &out));
            // Fatal on a mismatch, because the loop below indexes rows up to the height.
            ASSERT_EQ(out.rows.size(), static_cast<std::size_t>(s.h));
            for (int y = 0; y < s.h; ++y) EXPECT_EQ(out.rows[y], y);
            EXPECT_TRUE(out.bytes == alone);
            EXPECT_TRUE(out.on_calling_thread);
        }
    }
}

TEST(RowPipeline, StopEndsTheWritingAtOnce) {
    prepare(80, 120);
    const vexil::PreparedScene p = vexil::freeze_scene(vexil::scene, 80, 120);
    for (int workers : {1, 2, 7}) {
        // From a stop before the first row to one with a single row of the 120 left.
        for (int stop_after : {0, 1, 37, 119}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, stop after " << stop_after);
            Written out;
            EXPECT_FALSE(render(p, workers, stop_after, &out));
            // The count is exact: a row already rendered when the stop is asked for must not reach
            // the writer.
            ASSERT_EQ(out.rows.size(), static_cast<std::size_t>(stop_after));
            for (int y = 0; y < stop_after; ++y) EXPECT_EQ(out.rows[y], y);
        }
    }
}
