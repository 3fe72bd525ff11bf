/*
 * Runs two pieces of work at once when the process's affinity allows more than one core, else one
 * after the other on the calling thread.
 */
#include "library/second_core.h"

#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace quarnel::second_core {

namespace {

// The cores the process may use; taskset, cgroups and containers narrow it.
unsigned usableCores() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    unsigned count = 0;
    // Each pass clears the lowest set bit: 0b1011 goes to 0b1010, 0b1000, 0, which counts 3.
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

bool available() {
    static const bool more = usableCores() > 1;
    return more;
}

void runBoth(const std::function<void()>& mine, const std::function<void()>& other) {
    std::thread helper;
    if (available()) {
        try {
            helper = std::thread(other);
        } catch (const std::system_error&) {
        }
    }
    mine();
    // Not joinable means no thread took the other work, so it runs here, after mine.
    if (helper.joinable())
        helper.join();
    else
        other();
}

}  // namespace quarnel::second_core
