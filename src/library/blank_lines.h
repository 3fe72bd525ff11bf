#pragma once

#include <string>
#include <string_view>

// Blank lines inside a content. Every start removes the library's empty lines, so a line the
// user left empty inside a content is stored as one space, a line the tidy keeps, and shown and
// copied as empty again. A content line of exactly one space therefore shows and copies as
// empty, whoever wrote it; the file keeps its space.
namespace quarnel::blank_lines {

// What stands in the file for an empty line inside a content.
inline constexpr std::string_view kStored = " ";

// A typed content's code-page bytes (lines separated by CR LF) with each empty line that has a
// non-empty line before and after it stored as kStored. Empty lines before the first or after
// the last non-empty line stay empty, and the next start removes them as before. CR and LF are
// never the second byte of a character, so the bytes split into lines as the text does.
std::string keep(std::string_view content);

// The content the next start reads back after `content` (as keep() returns it) was written as
// an entry's content lines: CR LF before each line that is not empty, the others left out.
std::string asRead(std::string_view content);

// Whether a content line shows, and copies, as empty.
bool showsEmpty(std::u16string_view line);

// `content` (lines separated by CR LF) with each line that showsEmpty() emptied.
std::u16string shown(std::u16string_view content);

}  // namespace quarnel::blank_lines
