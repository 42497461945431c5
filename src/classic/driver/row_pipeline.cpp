#include "classic/driver/row_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "classic/driver/rows.h"

namespace vexil {

int worker_count() {
    if (const char* text = std::getenv("VEXIL_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1) return n > 1024 ? 1024 : static_cast<int>(n);
    }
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
    Window(const PreparedScene& scene, const std::function<bool()>& stop_asked, int rows, int slots_in_flight,
           std::size_t row_bytes)
        : p(scene), stop(stop_asked), height(rows), size(slots_in_flight), row_in_slot(size, -1),
          slots(size, std::vector<uint8_t>(row_bytes)) {}

    const PreparedScene& p;
    const std::function<bool()>& stop;
    int height;
    int size;
    std::mutex mutex;
    std::condition_variable room;  // a slot came free, or the run stopped
    std::condition_variable done;  // a row is done, or the run stopped
    int next = 0;                  // the next row to hand out
    int written = 0;               // rows handed to the writer
    bool stopped = false;
    std::vector<int> row_in_slot;  // -1 while the slot is not done
    std::vector<std::vector<uint8_t>> slots;

    bool can_take() const { return next < height && next < written + size; }

    void halt() {
        stopped = true;
        done.notify_all();
        room.notify_all();
    }

    // Takes the next row (the lock held, can_take() true) and renders it
    // with the lock released.
    void render_next(std::unique_lock<std::mutex>& lock, RowScratch& scratch) {
        const int y = next++;
        if (next == height) room.notify_all();  // the waiting workers may end
        lock.unlock();
        const bool halting = stop();
        if (!halting) render_row(p, scratch, y, slots[y % size].data());
        lock.lock();
        if (halting) {
            halt();
            return;
        }
        row_in_slot[y % size] = y;
        if (y == written) done.notify_one();
    }
};

}  // namespace

bool render_rows(const PreparedScene& p, int workers, const std::function<bool()>& stop,
                 const std::function<void(int, const uint8_t*, std::size_t)>& write_row, RowTotals* totals) {
    const int height = static_cast<int>(p.height);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(p.width);
    if (workers <= 1 || height <= 1) return render_alone(p, height, row_bytes, stop, write_row, totals);

    // Rows in flight: enough that a slow row does not stall the others, and
    // about a megabyte of them, however wide, so that memory stays flat.
    const int fit = static_cast<int>(std::min<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(row_bytes, 1),
                                                           8 * static_cast<std::size_t>(workers)));
    Window w(p, stop, height, std::max(2 * workers, fit), row_bytes);
    std::vector<std::unique_ptr<RowScratch>> scratch(workers);
    for (auto& s : scratch) s = std::make_unique<RowScratch>();

    // The other workers render rows as long as there are rows and room.
    auto work = [&](RowScratch& mine) {
        std::unique_lock<std::mutex> lock(w.mutex);
        for (;;) {
            w.room.wait(lock, [&] { return w.stopped || w.next >= height || w.can_take(); });
            if (w.stopped || w.next >= height) break;
            w.render_next(lock, mine);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (int id = 1; id < workers; ++id) threads.emplace_back(work, std::ref(*scratch[id]));

    // The calling thread writes the rows in order, and renders rows itself
    // while the next one to be written is not done.
    bool complete = true;
    for (int y = 0; y < height && complete; ++y) {
        std::unique_lock<std::mutex> lock(w.mutex);
        while (!w.stopped && w.row_in_slot[y % w.size] != y) {
            if (w.can_take()) w.render_next(lock, *scratch[0]);
            else w.done.wait(lock);
        }
        if (w.stopped) {
            complete = false;
            break;
        }
        lock.unlock();
        if (stop()) {
            lock.lock();
            w.halt();
            complete = false;
            break;
        }
        write_row(y, w.slots[y % w.size].data(), row_bytes);
        lock.lock();
        w.row_in_slot[y % w.size] = -1;
        ++w.written;
        lock.unlock();
        w.room.notify_one();  // one more row may be handed out
    }
    for (std::thread& t : threads) t.join();
    for (const auto& s : scratch) add_totals(totals, *s);
    return complete;
}

}  // namespace vexil
