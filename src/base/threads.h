// Threads of both commands.  Every thread is made here, or by a library
// under AsyncSignalsBlocked, and made with the
// asynchronous signals blocked: only the main thread runs the signal
// handlers, so that a handler never runs beside the main thread while it
// makes or removes its output file.  When the system refuses a thread the
// work goes on with the threads it has (a note on standard error, once);
// what a thread throws is rethrown on the thread that waits for it.
#pragma once

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vexil {

// Every signal blocked on the calling thread while it lives, but those a
// fault raises in the thread that caused it and the terminal's stops (which
// a thread that touches the terminal from the background must still get).
// A thread made meanwhile inherits the mask: so are the threads a library
// starts (an encoder's) kept from running a handler; a signal that comes
// meanwhile waits until the end.
class AsyncSignalsBlocked {
  public:
    AsyncSignalsBlocked();
    ~AsyncSignalsBlocked();
    AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
    AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

// Starts `f` on a thread of its own with the asynchronous signals blocked;
// false when the system (or refuse_threads_beyond) refuses it, after the
// one note.  `f` must not throw.
bool try_start_thread(std::function<void()> f, std::thread& out);

// For tests: at most `n` threads made here alive at once; -1 lifts the
// limit.  Also lets the next refusal print its note again.
void refuse_threads_beyond(int n);

// Threads that run the parts of one job at once: the calling thread and up
// to `wanted` - 1 others, waiting until run() gives them work.
class Crew {
  public:
    explicit Crew(int wanted);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // The threads there are, the calling thread counted: those to cut the
    // work for.
    int size() const { return static_cast<int>(threads_.size()) + 1; }
    // f(0) on the calling thread and f(1) .. f(size() - 1) on the others,
    // all at once; returns when all are done and rethrows the first
    // exception one of them threw.
    void run(const std::function<void(int)>& f);

  private:
    void serve(int index);
    void record(std::exception_ptr e);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    uint64_t round_ = 0;
    int busy_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};

// Runs f(0) .. f(parts - 1) (f(0) alone for parts <= 1), each part on a
// thread of its own and part 0 on the calling thread; when fewer threads
// can be had, each takes several parts in turn.  The parts must not wait
// for each other.
template <class Part, class F>
void in_parts(Part parts, F&& f) {
    if (parts <= Part{1}) {
        f(Part{0});
        return;
    }
    Crew crew(static_cast<int>(parts));
    const Part step = static_cast<Part>(crew.size());
    crew.run([&](int t) {
        for (Part p = static_cast<Part>(t); p < parts; p += step) f(p);
    });
}

// in_parts on the threads of `crew`, made once for several such jobs: a
// job's parts beyond the crew's size are taken in turn.
template <class Part, class F>
void in_parts(Crew& crew, Part parts, F&& f) {
    if (parts <= Part{1}) {
        f(Part{0});
        return;
    }
    const Part step = static_cast<Part>(crew.size());
    crew.run([&](int t) {
        for (Part p = static_cast<Part>(t); p < parts; p += step) f(p);
    });
}

// Work on [0, n) in one contiguous chunk per thread: body(begin, end,
// chunk) for chunk < min(threads, n / 4096 + 1).  The chunks depend only on
// n and the thread count, and callers write disjoint parts of their output,
// so the result is the same for any thread count.
template <class Body>
void in_chunks(uint64_t n, int threads, Body&& body) {
    const int chunks = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(std::max(threads, 1), n / 4096 + 1)));
    in_parts(chunks, [&](int c) { body(n * c / chunks, n * (c + 1) / chunks, c); });
}

// Running sums on up to `threads` threads: out[0] = 0, out[i + 1] = out[i]
// + value(i) for i < n (value is asked twice for each i).  Integers add
// exactly in any grouping, so the sums are the same for any thread count.
template <class T, class Value>
void running_sums(uint64_t n, int threads, T* out, Value&& value) {
    const int chunks = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(std::max(threads, 1), n / 4096 + 1)));
    std::vector<T> before(chunks + 1, T{});
    in_chunks(n, chunks, [&](uint64_t begin, uint64_t end, int c) {
        T sum{};
        for (uint64_t i = begin; i < end; ++i) sum += value(i);
        before[c + 1] = sum;
    });
    for (int c = 0; c < chunks; ++c) before[c + 1] += before[c];
    out[0] = T{};
    in_chunks(n, chunks, [&](uint64_t begin, uint64_t end, int c) {
        T sum = before[c];
        for (uint64_t i = begin; i < end; ++i) out[i + 1] = sum += value(i);
    });
}

// in_chunks on a crew kept from job to job (no threads made for each):
// one chunk of [0, n) per thread of it.
template <class Body>
void in_chunks(Crew& crew, uint64_t n, Body&& body) {
    const int chunks = crew.size();
    crew.run([&](int c) { body(n * c / chunks, n * (c + 1) / chunks, c); });
}

// A job run beside the calling thread: get() waits for it and gives what it
// returned or rethrows what it threw.  Without a thread for it the job runs
// in get(), on the calling thread.  Destroyed, it waits for a job that runs.
template <class R>
class Beside {
  public:
    template <class F>
    explicit Beside(F&& f)
        : job_(std::make_shared<std::packaged_task<R()>>(std::forward<F>(f))), result_(job_->get_future()) {
        started_ = try_start_thread([job = job_] { (*job)(); }, thread_);
    }
    Beside(Beside&&) = default;
    Beside& operator=(Beside&&) = delete;
    ~Beside() {
        if (thread_.joinable()) thread_.join();
    }

    R get() {
        if (started_) thread_.join();
        else (*job_)();
        return result_.get();
    }

  private:
    std::shared_ptr<std::packaged_task<R()>> job_;
    std::future<R> result_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace vexil
