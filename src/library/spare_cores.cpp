/*
 * Spreads work over threads by the cores the process may use, a count taken once and kept. When a
 * thread cannot be started, the work runs on the calling thread, or runBeside leaves it to its
 * caller. Aside holds one thread at a time, joined by the next run or the destructor.
 */
#include "library/spare_cores.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace quarnel::spare_cores {

namespace {

// taskset, cgroups and containers narrow the cores a process may use.
unsigned affinityCount() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
}

}  // namespace

unsigned usable() {
    // At least 1, since the clamp in partsFor needs an upper bound no lower than its 1.
    static const unsigned count = affinityCount() > 1 ? affinityCount() : 1;
    return count;
}

unsigned partsFor(std::size_t bytes) {
    constexpr std::size_t perPart = std::size_t{8} << 20;
    const std::size_t wanted = std::min<std::size_t>(kMostParts, bytes / perPart);
    // 20 MiB divides to 2 parts; under 8 MiB the division gives 0, raised to 1.
    return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, usable()));
}

void runParts(unsigned parts, const std::function<void(unsigned)>& part) {
    std::vector<std::thread> helpers;
    helpers.reserve(parts);
    unsigned started = 1;
    for (; started < parts; ++started) {
        try {
            helpers.emplace_back(part, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    part(0);
    // With 4 parts and the start of 2 failing, the caller runs 0, 2 and 3.
    for (unsigned k = started; k < parts; ++k) part(k);
    for (std::thread& helper : helpers) helper.join();
}

bool runBeside(const std::function<void()>& beside, const std::function<void()>& here) {
    // False means neither function has run, here as after a failed start below.
    if (usable() < 2) return false;
    std::thread helper;
    try {
        helper = std::thread(beside);
    } catch (const std::system_error&) {
        return false;
    }
    here();
    helper.join();
    return true;
}

Aside::~Aside() {
    if (m_thread.joinable()) m_thread.join();
}

void Aside::run(const std::function<void()>& work) {
    // Assigning to a thread that is still joinable would terminate the program.
    if (m_thread.joinable()) m_thread.join();
    if (usable() >= 2) {
        try {
            m_thread = std::thread(work);
            return;
        } catch (const std::system_error&) {
        }
    }
    work();
}

}  // namespace quarnel::spare_cores
