#pragma once

#include <cerrno>
#include <cstddef>

// A seam for tests: makes the engine's own file writer fail part-way, as a full disk would.
namespace quarnel::testing {

// Every engine write fails with `errorCode` once `bytes` more bytes have been written.
void failWritesAfter(std::size_t bytes, int errorCode = ENOSPC);
void clearWriteFault();

}  // namespace quarnel::testing
