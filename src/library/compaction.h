#pragma once

#include <cstddef>
#include <string_view>

#include "library/bytes.h"

namespace quarnel {

struct LineCounts {
    std::size_t lines = 0;
    std::size_t titleLines = 0;
};

// Whether every line is non-empty and ends with CR LF, so compaction would change nothing.
// Counts the lines on the way (complete only when it returns true).
bool isCompact(std::string_view bytes, LineCounts& counts);

// The bytes without their empty lines, every line ended by CR LF; line texts unchanged.
Bytes compact(std::string_view bytes, LineCounts& counts);

}  // namespace quarnel
