/*
 * Starts counted threads and drives a crew of them in rounds. Crew's threads come from
 * try_start_thread and sleep in serve() until run() advances round_; the last to finish wakes
 * run(). One mutex guards the job pointer, round, busy count and first error. Calls of run() must
 * not overlap, since each resets that shared state.
 */
#include "base/threads.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace vexil {

namespace {

std::atomic<int> live{0};          // threads made here that have not ended
std::atomic<int> live_limit{-1};   // refuse_threads_beyond
std::atomic<bool> noted{false};

void note_refusal(int error) {
    if (noted.exchange(true)) return;
    std::fprintf(stderr, "%s: note: the system refused a thread (%s): going on with fewer\n",
                 program_invocation_short_name, std::strerror(error));
}

}  // namespace

AsyncSignalsBlocked::AsyncSignalsBlocked() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGTTIN, SIGTTOU}) sigdelset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool try_start_thread(std::function<void()> f, std::thread& out) {
    const int limit = live_limit.load();
    if (limit >= 0 && live.load() >= limit) {
        note_refusal(EAGAIN);
        return false;
    }
    // Counted before the thread exists, so its own decrement cannot come first; a failed start
    // takes the count back.
    ++live;
    try {
        AsyncSignalsBlocked blocked;
        out = std::thread([f = std::move(f)] {
            f();
            --live;
        });
        return true;
    } catch (const std::system_error& e) {
        --live;
        note_refusal(e.code().value());
        return false;
    }
}

void refuse_threads_beyond(int n) {
    live_limit = n;
    noted = false;
}

Crew::Crew(int wanted) {
    // With `wanted` 0 or negative this reserves 0, not a negative number turned into a huge
    // size_t.
    threads_.reserve(static_cast<size_t>(std::max(wanted, 1) - 1));
    for (int i = 1; i < wanted; ++i) {
        std::thread t;
        // Stopping at the first refusal keeps the indices 1 to threads_.size() without gaps.
        if (!try_start_thread([this, i] { serve(i); }, t)) break;
        threads_.push_back(std::move(t));
    }
}

Crew::~Crew() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Crew::record(std::exception_ptr e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = e;
}

// A thread of the crew: waits for each round's job and does its part.
void Crew::serve(int index) {
    // Equal to round_'s initial value, so a thread that first gets here after run() has begun
    // round 1 still serves it.
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_) return;
            seen = round_;
            job = job_;
        }
        try {
            (*job)(index);
        } catch (...) {
            record(std::current_exception());
        }
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) finished_.notify_one();
    }
}

void Crew::run(const std::function<void(int)>& f) {
    {
        std::lock_guard lock(mutex_);
        // Only the address is kept: `f` stays valid because run() does not leave before busy_ is
        // 0.
        job_ = &f;
        busy_ = static_cast<int>(threads_.size());
        error_ = nullptr;
        ++round_;
    }
    start_.notify_all();
    // An exception from f(0) is held back, as the other threads may still be using `f`.
    try {
        f(0);
    } catch (...) {
        record(std::current_exception());
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace vexil
