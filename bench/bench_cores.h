#pragma once

#include <string>
#include <vector>

// The cores a benchmark runs on.
namespace quarnel::bench {

// The cores this process may run on (its affinity, as taskset, cgroups and containers set it;
// std::thread::hardware_concurrency() ignores it).
std::vector<int> allowedCores();
// "0-3,7": the cores as taskset writes them.
std::string coreList(const std::vector<int>& cores);

// Keeps the calling thread, and the processes it starts, on `cores` while it lives.
class PinnedTo {
  public:
    explicit PinnedTo(const std::vector<int>& cores);
    ~PinnedTo();
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;

  private:
    std::vector<int> m_before;
};

}  // namespace quarnel::bench
