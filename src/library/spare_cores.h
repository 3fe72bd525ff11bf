#pragma once

#include <functional>

// The engine's one way to use other cores: for the scan of a large library at its open (the
// open of a million entries against a one-thread pass), and for the rewrite (its bytes gathered
// and hashed while they are written, against one write of the same bytes). Only the cores the
// process may run on count: its CPU affinity decides, not the machine's size; on one core nothing
// is started.
namespace quarnel::spare_cores {

// How many cores this process may run on (at least 1).
unsigned usable();

// Runs part(0) to part(parts - 1) at once, part(0) here and each other one on a thread of its
// own, and returns once all are done; a part whose thread cannot be had runs here, after. Call
// with no more parts than usable() cores. No part may throw.
void runParts(unsigned parts, const std::function<void(unsigned)>& part);

// Runs `beside` on a thread of its own while `here` runs here, and returns once both are done:
// for two halves of one job that wait for each other. False, with neither run, where this
// process may use one core only or no thread can be had; the caller then does the job alone.
// Neither may throw.
bool runBeside(const std::function<void()>& beside, const std::function<void()>& here);

}  // namespace quarnel::spare_cores
