#include "library/cores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Counts work done and the threads it was done on, and waits until all of it is.
struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    std::set<std::thread::id> threads;

    void note() {
        const std::lock_guard lock(mutex);
        ++done;
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return done >= count; });
    }
};

}  // namespace

TEST(Cores, moreWorkThanWaitingThreads_allRunsAtOnceOffTheCallersThread) {
    quarnel::cores::warmUp();
    quarnel::cores::warmUp();  // a second call starts nothing more
    Tally tally;
    // Each piece holds its thread until every piece is running: beyond the waiting threads,
    // work must start threads of its own rather than queue behind busy ones. A thread that
    // finished may take later work, so the count of distinct threads is not what is promised.
    std::atomic<int> running{0};
    constexpr int kPieces = 20;
    for (int k = 0; k < kPieces; ++k) {
        std::function<void()> work = [&] {
            ++running;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (running < kPieces && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            tally.note();
        };
        ASSERT_TRUE(quarnel::cores::runAside(work));
    }
    ASSERT_TRUE(tally.waitFor(kPieces));
    EXPECT_EQ(running.load(), kPieces);
    EXPECT_EQ(tally.threads.count(std::this_thread::get_id()), 0u);
}

TEST(Cores, workHandingOnWork_runsBoth) {
    quarnel::cores::warmUp();
    Tally tally;
    std::function<void()> outer = [&] {
        std::function<void()> inner = [&] { tally.note(); };
        EXPECT_TRUE(quarnel::cores::runAside(inner));
        tally.note();
    };
    ASSERT_TRUE(quarnel::cores::runAside(outer));
    EXPECT_TRUE(tally.waitFor(2));
}
