/*
 * Renders the rows of a picture, on several threads when asked, and passes them to one write
 * callback in row order. Workers take row numbers from a shared counter, render into a ring of
 * slots without holding the lock, then mark the slot done. The calling thread waits for the next
 * row in sequence, writes it and frees its slot, which lets a worker take a further row. A stop
 * seen by either side is recorded once in the shared window and ends both.
 */
#include "driver/row_pipeline.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/rows.h"

namespace vexil {

int worker_count() {
    if (const char* text = std::getenv("VEXIL_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number of at least 1: "8x", "" and "0" fall through to the core
        // count, and "5000" gives 1024.
        if (end != text && *end == '\0' && n >= 1) return n > 1024 ? 1024 : static_cast<int>(n);
    }
    // The library returns 0 when it cannot tell the number of cores.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

namespace {

void add_totals(RowTotals* totals, const RowScratch& s) {
    if (!totals) return;
    totals->sphere_tests += s.ray.sphere_tests;
    totals->cylinder_tests += s.ray.cylinder_tests;
}

bool render_alone(const PreparedScene& p, int height, std::size_t row_bytes, const std::function<bool()>& stop,
                  const std::function<void(int, const uint8_t*, std::size_t)>& write_row, RowTotals* totals) {
    auto scratch = std::make_unique<RowScratch>();
    std::vector<uint8_t> row(row_bytes);
    bool complete = true;
    for (int y = 0; y < height; ++y) {
        if (stop()) {
            complete = false;
            break;
        }
        render_row(p, *scratch, y, row.data());
        write_row(y, row.data(), row_bytes);
    }
    add_totals(totals, *scratch);
    return complete;
}

// The window of rows in flight: slot y % size holds row y once it is done.
struct Window {
    // Guards the counters, the stop flag and the slot marks; the bytes in the slots are read and
    // written outside it.
    std::mutex mutex;
    std::condition_variable room;  // a slot came free, or the run stopped
    std::condition_variable done;  // a row is done, or the run stopped
    int next = 0;                  // the next row to hand out
    int written = 0;               // rows handed to the writer
    bool stopped = false;
    std::vector<int> row_in_slot;  // -1 while the slot is not done
    std::vector<std::vector<uint8_t>> slots;
};

}  // namespace

bool render_rows(const PreparedScene& p, int workers, const std::function<bool()>& stop,
                 const std::function<void(int, const uint8_t*, std::size_t)>& write_row, RowTotals* totals) {
    const int height = static_cast<int>(p.height);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(p.width);
    if (workers <= 1 || height <= 1) return render_alone(p, height, row_bytes, stop, write_row, totals);

    Window w;
    const int size = 8 * workers;
    w.row_in_slot.assign(size, -1);
    w.slots.assign(size, std::vector<uint8_t>(row_bytes));
    std::vector<RowTotals> worker_totals(workers);

    auto work = [&](int id) {
        auto scratch = std::make_unique<RowScratch>();
        std::unique_lock<std::mutex> lock(w.mutex);
        for (;;) {
            // Row y waits until row y - size is written, because both use one slot. With 2 workers
            // there are 16 slots, so row 16 waits for row 0.
            w.room.wait(lock, [&] { return w.stopped || w.next >= height || w.next < w.written + size; });
            if (w.stopped || w.next >= height) break;
            const int y = w.next++;
            if (w.next == height) w.room.notify_all();  // the others may end
            lock.unlock();
            const bool halt = stop();
            // No lock is needed here: the window admits no other row that shares this slot until
            // this one is written.
            if (!halt) render_row(p, *scratch, y, w.slots[y % size].data());
            lock.lock();
            if (halt) {
                w.stopped = true;
                w.done.notify_all();
                w.room.notify_all();
                break;
            }
            w.row_in_slot[y % size] = y;
            // Only the row the writer is waiting for needs a signal; a row finished early is found
            // by its mark when its turn comes.
            if (y == w.written) w.done.notify_one();
        }
        worker_totals[id] = {scratch->ray.sphere_tests, scratch->ray.cylinder_tests};
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (int id = 0; id < workers; ++id) threads.emplace_back(work, id);

    bool complete = true;
    for (int y = 0; y < height; ++y) {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.done.wait(lock, [&] { return w.stopped || w.row_in_slot[y % size] == y; });
        if (w.stopped) {
            complete = false;
            break;
        }
        lock.unlock();
        // The workers call stop() too, with no lock held, so the callback must bear concurrent
        // calls.
        if (stop()) {
            lock.lock();
            w.stopped = true;
            // Workers asleep on a full window must wake and see the stop, or the join below would
            // never return.
            w.room.notify_all();
            complete = false;
            break;
        }
        write_row(y, w.slots[y % size].data(), row_bytes);
        lock.lock();
        w.row_in_slot[y % size] = -1;
        ++w.written;
        lock.unlock();
        w.room.notify_one();  // one more row may be handed out
    }
    // The threads use this function's locals, and their totals are complete only once they have
    // ended.
    for (std::thread& t : threads) t.join();
    if (totals) {
        for (const RowTotals& t : worker_totals) {
            totals->sphere_tests += t.sphere_tests;
            totals->cylinder_tests += t.cylinder_tests;
        }
    }
    return complete;
}

}  // namespace vexil
