#pragma once

#include <QString>
#include <cstddef>
#include <string_view>

// What the windows show of a title or a content. Qt lays a line out in time and memory in
// proportion to its length and crashes on lines of a few hundred million characters, so a
// line longer than its limit is shown by its beginning with a mark that says so. The table
// and the file keep every character; these texts are for the screen only.

// A longer title shows a mark, then its first maxShownTitleLength units. A row shows far
// fewer, and only the first maxShownTitleLength + 1 units of a title decide what it shows.
inline constexpr std::size_t maxShownTitleLength = 1000;
// A longer content line shows its first maxShownLineLength units, then a mark with its
// length. Laying out a line this long takes well under a tenth of a second.
inline constexpr std::size_t maxShownLineLength = 100000;

QString titleDisplayText(std::u16string_view title);

// The content with its CR LF separators as line breaks, each line shortened as above.
QString contentDisplayText(std::u16string_view content);
