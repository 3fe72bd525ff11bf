#pragma once

#include <cstddef>
#include <string_view>

#include "library/entry_table.h"

namespace quarnel {

// The content search: the first slot from `from` on, below entryCount(), whose title or
// content contains `text` (line breaks as CR LF; an empty line between two lines of it is
// looked for as the file stores it, see blank_lines.h). Deleted slots never match. An empty
// `text` finds what the title search finds. slotCount() when nothing matches.
//
// Runs over the library's undecoded bytes: `text` is encoded to the code page and its bytes
// looked for. A second byte of a two-byte character can equal an ASCII byte (0x40-0x7E), so
// each place the bytes turn up must start a character of its line to count.
std::size_t findEntry(const EntryTable& table, std::u16string_view text, std::size_t from = 0);

// Whether `at` starts a character of `bytes` (code page 936) rather than falling on the second
// byte of a two-byte one.
bool startsCharacter(std::string_view bytes, std::size_t at);

}  // namespace quarnel
