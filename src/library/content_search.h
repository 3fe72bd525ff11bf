#pragma once

#include <cstddef>
#include <string_view>

#include "library/byte_search.h"
#include "library/entry_table.h"

namespace quarnel {

// The content search: the first slot from `from` on, below entryCount(), whose title or
// content contains `text` (line breaks as CR LF; an empty line between two lines of it is
// looked for as the file stores it, see blank_lines.h). Deleted slots never match. An empty
// `text` finds what the title search finds. slotCount() when nothing matches.
//
// Runs over the library's undecoded bytes, as the title search does: `text` is encoded to the
// code page and its bytes looked for where they are whole characters (byte_search.h).
std::size_t findEntry(const EntryTable& table, std::u16string_view text, std::size_t from = 0);

}  // namespace quarnel
