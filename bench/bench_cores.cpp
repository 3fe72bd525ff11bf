/*
 * Reads and sets the calling thread's CPU affinity: PinnedTo saves the mask that allowedCores()
 * reports, narrows it and restores it when destroyed, so nested pins must end in reverse order.
 */
#include "bench_cores.h"

#include <sched.h>

#include <stdexcept>

namespace quarnel::bench {

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("no affinity");
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

std::string coreList(const std::vector<int>& cores) {
    std::string out;
    // Each pass takes one run of consecutive numbers, so {0, 1, 4} gives "0-1,4"; runs are found
    // only in ascending input.
    for (std::size_t i = 0; i < cores.size();) {
        std::size_t j = i;
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(cores[i]);
        if (j > i) out += '-' + std::to_string(cores[j]);
        i = j + 1;
    }
    return out;
}

namespace {

void setAffinity(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores) CPU_SET(c, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("cannot pin to cores " + coreList(cores));
}

}  // namespace

// The old mask is read before the body changes it.
PinnedTo::PinnedTo(const std::vector<int>& cores) : m_before(allowedCores()) {
    setAffinity(cores);
}

PinnedTo::~PinnedTo() {
    setAffinity(m_before);
}

constexpr std::size_t kWriteStep = std::size_t{4} << 20;

}  // namespace quarnel::bench
