/*
 * Splits text at CR LF and rebuilds it in one of three forms. keep() puts kStored in place of
 * empty lines between filled ones, so that they survive asRead(), which drops empty lines; shown()
 * turns those marks back into empty lines.
 */
#include "library/blank_lines.h"

#include <vector>

namespace quarnel::blank_lines {

namespace {

// The views point into `text`, which must outlive them. Empty text gives one empty line, "a\r\n"
// gives "a" and "", and a lone CR or LF stays within its line.
template <class Char>
std::vector<std::basic_string_view<Char>> linesOf(std::basic_string_view<Char> text) {
    static constexpr Char kLineEnd[] = {'\r', '\n'};
    const std::basic_string_view<Char> lineEnd(kLineEnd, 2);
    std::vector<std::basic_string_view<Char>> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(lineEnd, start);
        lines.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
        if (end == text.npos) return lines;
        start = end + lineEnd.size();
    }
}

}  // namespace

std::string keep(std::string_view content) {
    const std::vector<std::string_view> lines = linesOf(content);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    // One past the last filled line; with no filled line it equals `first` and nothing is marked.
    // For "", "a", "", "b", "" the range is 1 to 4, so only index 2 is marked.
    std::size_t last = lines.size();
    while (last > first && lines[last - 1].empty()) --last;
    std::string stored;
    stored.reserve(content.size() + (last - first));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) stored += "\r\n";
        stored += lines[i].empty() && i > first && i < last ? kStored : lines[i];
    }
    return stored;
}

std::string asRead(std::string_view content) {
    std::string read;
    // Each kept line gets a break before it, even the first: one more than `content` may hold.
    read.reserve(content.size() + 2);
    for (const std::string_view line : linesOf(content)) {
        if (line.empty()) continue;
        read += "\r\n";
        read += line;
    }
    return read;
}

bool showsEmpty(std::u16string_view line) {
    return line.size() == kStored.size() && line[0] == static_cast<char16_t>(kStored[0]);
}

std::u16string shown(std::u16string_view content) {
    std::u16string text;
    text.reserve(content.size());
    const std::vector<std::u16string_view> lines = linesOf(content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text += u"\r\n";
        if (!showsEmpty(lines[i])) text += lines[i];
    }
    return text;
}

}  // namespace quarnel::blank_lines
