#pragma once

#include <cstddef>

// The engine's side of the test seam of write_fault.h.
namespace quarnel::detail {

// How many of `wanted` bytes the next write may pass on; when 0, `error` says why.
std::size_t writeAllowance(std::size_t wanted, int& error);
void noteWritten(std::size_t bytes);

}  // namespace quarnel::detail
