#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace quarnel {

// What opens a title line: ten hyphens. QUARNEL_TITLE_MARKER is set only by the tests' second
// build of the engine, which proves that every scan and every room for title starts follows
// from this one definition.
#ifdef QUARNEL_TITLE_MARKER
inline constexpr std::string_view TitleMarker = QUARNEL_TITLE_MARKER;
#else
inline constexpr std::string_view TitleMarker = "----------";
#endif

// The title-line rule as the scans and the parse use it: a line is a title line when it begins
// with `Marker`. Everything the block scans and the rooms for title starts need follows from
// the marker here.
template <const std::string_view& Marker>
struct TitleRule {
    static constexpr std::string_view marker = Marker;
    static constexpr std::size_t markerLength = Marker.size();
    // The byte the block scans look for where a line starts.
    static constexpr char first = Marker.empty() ? '\0' : Marker[0];

    // Bytes that can never be inside a character of two bytes (lead bytes are 0x81..0xFE,
    // trail bytes 0x40..0x7E and 0x80..0xFE) nor a line end nor the zeros the scans read
    // past the end of the bytes: so the marker can be looked for in undecoded bytes.
    static constexpr bool safeByte(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b != 0 && b != '\r' && b != '\n' && b < 0x40;
    }
    static_assert(!Marker.empty(), "a title line needs a marker");
    static_assert(std::all_of(Marker.begin(), Marker.end(), safeByte),
                  "the marker must be found in undecoded bytes");

    // The shortest title line of a compact library: the marker and CR LF.
    static constexpr std::size_t shortestLine = markerLength + 2;
    // The shortest title line of a file being compacted: the marker and a lone CR (the last
    // line, with no line end, is the marker alone, and no other line follows it).
    static constexpr std::size_t shortestUntidyLine = markerLength + 1;

    // Room for the title starts of `bytes` bytes of a compact library, one more for the scan's
    // spare store: the starts are at least a shortest line apart, and the last one is a whole
    // marker before the end.
    static constexpr std::size_t compactRoom(std::size_t bytes) { return bytes / shortestLine + 2; }
    // The same for `bytes` bytes being compacted.
    static constexpr std::size_t untidyRoom(std::size_t bytes) {
        return bytes / shortestUntidyLine + 2;
    }
};

using LibraryRule = TitleRule<TitleMarker>;

}  // namespace quarnel
