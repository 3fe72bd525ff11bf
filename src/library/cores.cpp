#include "library/cores.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarnel::cores {

namespace {

// Enough for one open: its own thread, the scan's three helpers and the mapping ahead.
constexpr unsigned kMostWaiting = 6;

struct Pool {
    std::mutex mutex;
    std::condition_variable handed;
    std::deque<std::function<void()>> work;
    unsigned waiting = 0;
    bool started = false;
};

// Never destroyed: its threads wait in it until the process ends.
Pool& pool() {
    static Pool* const p = new Pool;
    return *p;
}

[[noreturn]] void serve() {
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.waiting;
        p.handed.wait(lock, [&] { return !p.work.empty(); });
        --p.waiting;
        std::function<void()> next = std::move(p.work.front());
        p.work.pop_front();
        lock.unlock();
        next();
        next = nullptr;  // what the work holds is let go before the thread waits again
        lock.lock();
    }
}

}  // namespace

void warmUp() {
    Pool& p = pool();
    {
        const std::lock_guard lock(p.mutex);
        if (p.started) return;
        p.started = true;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned count = std::min(kMostWaiting, cores > 1 ? cores - 1 : 0);
    if (count == 0) return;
    try {
        // The caller starts one thread; that one starts the others.
        std::thread([count] {
            for (unsigned k = 1; k < count; ++k) {
                try {
                    std::thread(serve).detach();
                } catch (const std::system_error&) {
                    break;
                }
            }
            serve();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had now: work starts threads of its own as it comes.
    }
}

bool runAside(std::function<void()>& work) {
    Pool& p = pool();
    {
        const std::lock_guard lock(p.mutex);
        // Work handed over but not yet taken has its waiting thread counted still.
        if (p.waiting > p.work.size()) {
            p.work.push_back(std::move(work));
            p.handed.notify_one();
            return true;
        }
    }
    // Held apart, so that a thread that cannot be started leaves the work as it was.
    const auto held = std::make_shared<std::function<void()>>(std::move(work));
    try {
        std::thread([held] { (*held)(); }).detach();
        return true;
    } catch (const std::system_error&) {
        work = std::move(*held);
        return false;
    }
}

}  // namespace quarnel::cores
