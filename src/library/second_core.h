#pragma once

#include <functional>

// The engine's one way to use a second core: for the scan of a large library at its open, the
// one figure that needs it (the open of a million entries against a one-thread pass). Only
// where the process may run on more than one core: its CPU affinity decides, not the machine.
namespace quarnel::second_core {

// Whether this process may run on more than one core.
bool available();

// Runs `other` on a thread of its own while the caller runs `mine`, and returns once both are
// done; where no second core or thread can be had, runs `mine`, then `other`, here. Neither
// may throw.
void runBoth(const std::function<void()>& mine, const std::function<void()>& other);

}  // namespace quarnel::second_core
