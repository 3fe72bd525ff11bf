#pragma once

#include <cstring>
#include <string_view>

namespace quarnel {

// Calls `line(std::string_view)` for each line of `bytes`. A line ends at CR LF or at a lone
// CR; an LF alone is an ordinary character; a final line end adds no empty line. CR and LF
// are never the trail byte of a two-byte character, so this is safe before decoding, and
// the views point into `bytes`.
template <class F>
void forEachLine(std::string_view bytes, F&& line) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        if (!cr) {
            line(std::string_view(p, end - p));
            return;
        }
        line(std::string_view(p, cr - p));
        p = cr + 1;
        if (p != end && *p == '\n') ++p;
    }
}

}  // namespace quarnel
