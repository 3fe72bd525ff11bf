#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel {

// The first position at or after `from` where `needle` (not empty) occurs in `haystack`, or
// std::string_view::npos. Sixteen candidate positions are tested at once (the needle's first
// and last bytes) where SSE2 is there.
std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from);

}  // namespace quarnel
