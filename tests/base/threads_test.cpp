// The one thread helper: every part once, part 0 on the calling thread,
// fewer threads when the system refuses them, what a thread throws
// rethrown to the caller, and no asynchronous signal taken by a thread made
// here.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"

namespace {

// Lifts the test limit on threads however the test ends.
struct Limit {
    // The limit outlives the object that set it, so the destructor has to put back -1, no limit,
    // or later tests would run short of threads.
    explicit Limit(int n) { vexil::refuse_threads_beyond(n); }
    ~Limit() { vexil::refuse_threads_beyond(-1); }
};

// With a null new set pthread_sigmask changes nothing and only reports the calling thread's mask,
// so this must run on the thread being asked about.
bool blocked_here(int sig) {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

TEST(Threads, EveryPartOnceAndPartZeroOnTheCallingThread) {
    for (int limit : {-1, 0, 1, 3}) {
        for (unsigned parts : {0u, 1u, 2u, 7u, 100u}) {
            SCOPED_TRACE(testing::Message() << parts << " parts, at most " << limit << " threads");
            Limit l(limit);
            testing::internal::CaptureStderr();
            // Zero parts still count as one: the checks below expect part 0 to have run once even
            // then.
            std::vector<std::atomic<int>> runs(std::max(parts, 1u));
            std::mutex mutex;
            std::set<std::thread::id> threads;
            std::thread::id zero;
            vexil::in_parts(parts, [&](unsigned p) {
                ++runs[p];
                // Guards the set and `zero`; the run counters are atomic and need no lock.
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                if (p == 0) zero = std::this_thread::get_id();
            });
            const std::string note = testing::internal::GetCapturedStderr();
            for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
            EXPECT_EQ(zero, std::this_thread::get_id());
            // The calling thread works too, hence the one on top: a limit of 3 allows 4 different
            // ids.
            const size_t most = limit < 0 ? std::max(parts, 1u) : static_cast<size_t>(limit) + 1;
            EXPECT_LE(threads.size(), most);
            // A note is due only when the parts outnumber the limit plus the caller. With a limit
            // of 1, 2 parts fit without a note and 7 do not.
            const bool refused = limit >= 0 && parts > static_cast<unsigned>(limit) + 1;
            EXPECT_EQ(note.find(": note: the system refused a thread") != std::string::npos, refused) << note;
        }
    }
}

TEST(Threads, ChunksCoverTheRangeInOrderOfTheirNumbers) {
    struct Case {
        uint64_t n;
        int threads, chunks;
    };
    // Short ranges get fewer chunks than threads: 10 items stay in one, 4096 on four threads make
    // two. Zero threads still give one chunk.
    for (const Case c : {Case{0, 4, 1}, Case{10, 4, 1}, Case{4096, 4, 2}, Case{100000, 3, 3}, Case{100000, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.n << " on " << c.threads);
        // Filled with ~0 so that a chunk that never ran shows up in the checks below.
        std::vector<std::pair<uint64_t, uint64_t>> chunk(c.chunks + 1, {~0ull, ~0ull});
        vexil::in_chunks(c.n, c.threads, [&](uint64_t begin, uint64_t end, int k) {
            // ASSERT_LT returns from the lambda alone, so a chunk number that is too high writes
            // nothing. Each chunk has its own element, which is why no lock is needed.
            ASSERT_LT(k, c.chunks);
            chunk[k] = {begin, end};
        });
        uint64_t at = 0;
        for (int k = 0; k < c.chunks; ++k) {
            // Each chunk must begin where the one before ended, which rules out gaps and overlaps
            // from 0 up to n.
            EXPECT_EQ(chunk[k].first, at);
            at = chunk[k].second;
        }
        EXPECT_EQ(at, c.n);
        EXPECT_EQ(chunk[c.chunks].first, ~0ull);
    }
}

TEST(Threads, RunningSumsAreTheSumsInTurnOnAnyThreadCount) {
    for (const uint64_t n : {0ull, 1ull, 5000ull, 100003ull}) {
        std::vector<uint32_t> want(n + 1, 0);
        // The terms start 0, 2, 4, so the sums start 0, 0, 2, 6: entry i holds the sum of the
        // terms before i, and the last entry the total.
        for (uint64_t i = 0; i < n; ++i) want[i + 1] = want[i] + static_cast<uint32_t>(i * 7919 % 13);
        for (const int threads : {1, 3, 16}) {
            // Starts at 99 so that an entry left unwritten differs from the expected sums, the
            // leading 0 included.
            std::vector<uint32_t> got(n + 1, 99);
            vexil::running_sums(n, threads, got.data(), [](uint64_t i) { return static_cast<uint32_t>(i * 7919 % 13); });
            EXPECT_EQ(got, want) << n << " on " << threads;
        }
    }
}

TEST(Threads, ACrewGetsWhatTheSystemGivesAndRunsAllAtOnce) {
    for (int limit : {-1, 0, 2}) {
        Limit l(limit);
        testing::internal::CaptureStderr();
        vexil::Crew crew(8);
        testing::internal::GetCapturedStderr();
        // The caller is a member of the crew: a limit of 2 gives a crew of 3.
        EXPECT_EQ(crew.size(), limit < 0 ? 8 : limit + 1);
        // Each waits for all: only threads running at once get through.
        std::atomic<int> arrived{0};
        std::vector<int> seen(crew.size());
        for (int round = 0; round < 3; ++round) {
            crew.run([&](int i) {
                // The counter is never reset, so each round waits for a higher total: 3, 6, then 9
                // for a crew of 3. Members run one after another would leave the first waiting for
                // good, so that failure shows as a hang.
                ++arrived;
                while (arrived.load() < (round + 1) * crew.size()) std::this_thread::yield();
                ++seen[i];
            });
        }
        for (int s : seen) EXPECT_EQ(s, 3);
    }
}

TEST(Threads, WhatAThreadThrowsReachesTheCaller) {
    for (int thrower : {0, 1, 5}) {
        SCOPED_TRACE(testing::Message() << "part " << thrower << " throws");
        std::atomic<int> done{0};
        EXPECT_THROW(vexil::in_parts(6, [&](int p) {
            if (p == thrower) throw std::bad_alloc();
            ++done;
        }), std::bad_alloc);
        // Six parts less the thrower. The count is read straight after the throw, so in_parts must
        // wait for the other parts before it rethrows, also when part 0 throws on the calling
        // thread.
        EXPECT_EQ(done.load(), 5);  // the others ran to their end
    }
    vexil::Crew crew(3);
    EXPECT_THROW(crew.run([&](int i) {
        // Taken from size() and not from the 3 asked for, since a crew may come out smaller.
        if (i == crew.size() - 1) throw std::runtime_error("last");
    }), std::runtime_error);
    int ran = 0;
    crew.run([&](int i) {
        if (i == 0) ++ran;
    });  // the crew is still there for the next job
    EXPECT_EQ(ran, 1);
}

TEST(Threads, AJobBesideGivesItsResultOrItsExceptionAlsoWithoutAThread) {
    for (int limit : {-1, 0}) {
        SCOPED_TRACE(testing::Message() << "at most " << limit << " threads");
        Limit l(limit);
        testing::internal::CaptureStderr();
        const std::thread::id caller = std::this_thread::get_id();
        vexil::Beside<std::thread::id> where([] { return std::this_thread::get_id(); });
        // The exception has to wait for get(): thrown from the constructor, it would escape the
        // EXPECT_THROW below.
        vexil::Beside<int> failing([]() -> int { throw std::bad_alloc(); });
        // With no thread to be had the job runs on the caller, so the ids are equal exactly when
        // the limit is 0.
        EXPECT_EQ(where.get() == caller, limit == 0);
        EXPECT_THROW(failing.get(), std::bad_alloc);
        testing::internal::GetCapturedStderr();
    }
}

TEST(Threads, ThreadsMadeHereTakeNoAsynchronousSignal) {
    std::vector<int> seen;  // per part: 1 when SIGINT, SIGTERM and SIGPIPE are blocked, and SIGSEGV is not
    std::mutex mutex;
    auto look = [&] {
        const bool ok = blocked_here(SIGINT) && blocked_here(SIGTERM) && blocked_here(SIGPIPE) &&
                        blocked_here(SIGHUP) && !blocked_here(SIGSEGV) && !blocked_here(SIGTTOU);
        std::lock_guard lock(mutex);
        seen.push_back(ok);
    };
    // A new thread inherits its creator's mask, so with SIGINT already blocked here the checks
    // below would prove nothing.
    ASSERT_FALSE(blocked_here(SIGINT));
    vexil::in_parts(4, [&](int p) {
        // Part 0 runs on the calling thread, whose mask must stay as it was, so it is left out.
        if (p > 0) look();
    });
    vexil::Beside<int>([&] {
        look();
        return 0;
    }).get();
    // Three parts from in_parts and one job beside make four entries.
    EXPECT_EQ(seen, std::vector<int>(4, 1));
    EXPECT_FALSE(blocked_here(SIGINT)) << "the calling thread keeps its signals";
}

}  // namespace
