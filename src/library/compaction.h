#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "library/bytes.h"
#include "library/stream_hash.h"
#include "library/title_starts.h"

namespace quarnel {

// Whether every line is non-empty and ends with CR LF, so compaction would change nothing.
// Notes the title lines on the way (all the parse needs besides the bytes, since in a compact
// file an entry's lines run up to the next title line; complete only when it returns true), and
// feeds all the bytes to `hash` when given, compact or not, in the same pass where it can.
bool isCompact(std::string_view bytes, TitleStarts& titles, StreamHash* hash = nullptr);

// The bytes without their empty lines, every line ended by CR LF; line texts unchanged.
Bytes compact(std::string_view bytes, TitleStarts& titles);

// The same bytes as compact(), handed to `put` in pieces as they are made, so that they need
// not be held all at once. `asRead`, when given, takes the hash of the input in the same pass;
// `titles`, when given, the title starts of the output, as compact() notes them.
void compactTo(std::string_view bytes, const std::function<void(std::string_view)>& put,
               StreamHash* asRead = nullptr, TitleStarts* titles = nullptr);

}  // namespace quarnel
