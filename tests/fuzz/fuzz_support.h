#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"

// What both fuzz targets share: a per-process scratch file and a plain reference model of
// the line rules, written independently of the engine so that the two can disagree.
namespace fuzz {

// Reports a broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(condition)                       \
    do {                                            \
        if (!(condition)) ::fuzz::fail(#condition); \
    } while (0)

// One folder per process, on /dev/shm when there is one (no disk wear, fast fsync), removed
// at exit; one file name reused by every input.
inline const std::filesystem::path& scratchFolder() {
    static const quarnel::test::TempFolder folder(quarnel::test::fastTemporaryFolder());
    return folder.path();
}

// The scratch file with these bytes.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    if (!quarnel::test::writeBytes(path, bytes)) fail("cannot write the scratch file");
}

using quarnel::test::readBytes;

// Nothing but the library file may remain in the folder after an operation.
inline bool onlyFileIn(const std::filesystem::path& folder, const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != file.filename()) return false;
    return true;
}

// Lines by the library's rule: CR LF or a lone CR ends a line, an LF alone is a character,
// a last line without an end still counts. Works on bytes or on UTF-16 alike.
template <class Char>
std::vector<std::basic_string_view<Char>> splitLines(std::basic_string_view<Char> text) {
    std::vector<std::basic_string_view<Char>> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == Char('\r')) {
            lines.push_back(text.substr(start, i - start));
            ++i;
            if (i < text.size() && text[i] == Char('\n')) ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

template <class Char>
bool startsWithMarker(std::basic_string_view<Char> line) {
    if (line.size() < 10) return false;
    for (std::size_t i = 0; i < 10; ++i)
        if (line[i] != Char('-')) return false;
    return true;
}

// The non-empty lines, each followed by CR LF.
inline std::string referenceCompact(std::string_view bytes) {
    std::string out;
    for (std::string_view line : splitLines(bytes)) {
        if (line.empty()) continue;
        out += line;
        out += "\r\n";
    }
    return out;
}

// An entry of a compacted text: its title line (none for content before the first title
// line) and its content lines.
template <class Char>
struct Entry {
    bool titled = false;
    std::basic_string_view<Char> title;  // after the ten hyphens
    std::vector<std::basic_string_view<Char>> lines;
};

template <class Char>
std::vector<Entry<Char>> referenceEntries(std::basic_string_view<Char> text) {
    std::vector<Entry<Char>> entries;
    for (auto line : splitLines(text)) {
        if (line.empty()) continue;
        if (startsWithMarker(line)) {
            entries.push_back(Entry<Char>{true, line.substr(10), {}});
        } else {
            if (entries.empty()) entries.push_back(Entry<Char>{});
            entries.back().lines.push_back(line);
        }
    }
    return entries;
}

// The bytes a rewrite must write for `entries` with slot `deleted` (or none) blanked.
inline std::string referenceRewrite(const std::vector<Entry<char>>& entries,
                                    std::size_t deleted = std::size_t(-1)) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry<char>& e = entries[i];
        if (i == deleted) {
            out += "\r\n";
            continue;
        }
        if (e.titled) {
            out += "----------";
            out += e.title;
            out += "\r\n\r\n";  // the title line, then the content's leading line end
        }
        for (std::string_view line : e.lines) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

// The content as the table holds it: CR LF before each line.
template <class Char>
std::basic_string<Char> joinedContent(const std::vector<std::basic_string_view<Char>>& lines) {
    std::basic_string<Char> out;
    for (auto line : lines) {
        out += Char('\r');
        out += Char('\n');
        out += line;
    }
    return out;
}

}  // namespace fuzz
