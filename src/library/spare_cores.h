#pragma once

#include <functional>

// The engine's one way to use other cores: for the scan of a large library at its open, the one
// figure that needs it (the open of a million entries against a one-thread pass). Only the
// cores the process may run on count: its CPU affinity decides, not the machine's size.
namespace quarnel::spare_cores {

// How many cores this process may run on (at least 1).
unsigned usable();

// Runs part(0) to part(parts - 1) at once, part(0) here and each other one on a thread of its
// own, and returns once all are done; a part whose thread cannot be had runs here, after. Call
// with no more parts than usable() cores. No part may throw.
void runParts(unsigned parts, const std::function<void(unsigned)>& part);

}  // namespace quarnel::spare_cores
