#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>

#include "library/write_fault_seam.h"

// A seam for tests: makes the engine's own file writer fail part-way, as a full disk would,
// or stop at a moment inside a write.
namespace quarnel::testing {

using detail::Moment;
using detail::Step;

// Every engine write fails with `errorCode` once `bytes` more bytes have been written.
void failWritesAfter(std::size_t bytes, int errorCode = ENOSPC);
// Every later `step` fails with `errorCode`; with `times`, only the next `times` ones after
// the next `skip`.
void failStep(Step step, int errorCode, int times = -1, int skip = 0);
// Runs `hook` each time a write reaches `moment` (an empty hook removes it).
void onMoment(Moment moment, std::function<void()> hook);
// Runs `hook` at every call of the seam: before and after each write, at each step and each
// moment (an empty hook removes it). A kill sweep ends the process there.
void onEverySeamCall(std::function<void()> hook);
// Removes every fault and hook.
void clearWriteFault();

}  // namespace quarnel::testing
