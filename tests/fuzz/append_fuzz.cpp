// Arbitrary UTF-16 title and content for appendEntry: an accepted entry reads back as typed
// (without its empty lines) and survives a later rewrite; a refused one leaves the file as
// it was and names the first character that cannot be stored.
//
// Input: byte 0 picks the library the entry is added to, bytes 1-2 the title's length in
// code units, the rest is UTF-16LE code units (title, then content).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "library/blank_lines.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/library_file.h"

namespace {

struct Base {
    bool exists;
    std::string_view bytes;
    bool openFirst;  // compact and load before appending, as a real run does
};

constexpr Base kBases[] = {
    {false, "", false},                                            // removed since start-up
    {true, "", true},                                              // an empty library
    {true, "----------A\r\n\r\na1\r\n\r\n----------B\r\n", true},  // empty lines to remove
    {true, "----------\xb1\xea\xcc\xe2\r\nb1", false},             // last line without its end
};

// The code points of `text`, a lone surrogate counting as itself.
std::u32string codePoints(std::u16string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out += c;
    }
    return out;
}

// The first code point the code page cannot hold, by a test independent of the encoder's
// answer for the whole text: one character at a time must encode and decode back to itself.
std::optional<std::size_t> firstUnencodable(std::u16string_view text) {
    const std::u32string points = codePoints(text);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c >= 0xD800 && c <= 0xDFFF) return i;  // a lone surrogate is never text
        if (c >= 0x10000) return i;                // code page 936 has no such characters
        const std::u16string one(1, static_cast<char16_t>(c));
        std::string bytes;
        if (quarnel::cp936::encodeAppend(one, bytes, quarnel::cp936::Escapes::Refuse)) return i;
        FUZZ_CHECK(quarnel::cp936::decode(bytes) == one);
    }
    return std::nullopt;
}

// The typed content as the file stores it: CR LF lines, an empty one with a non-empty line
// somewhere before and after it stored as one space.
std::u16string withInnerBlanksKept(std::u16string_view content) {
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = content.find(u"\r\n", start);
        lines.push_back(content.substr(start, end == content.npos ? content.npos : end - start));
        if (end == content.npos) break;
        start = end + 2;
    }
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::size_t last = lines.size();
    while (last > first && lines[last - 1].empty()) --last;
    std::u16string kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) kept += u"\r\n";
        kept += lines[i].empty() && i > first && i < last ? std::u16string_view(u" ") : lines[i];
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const Base& base = kBases[data[0] % std::size(kBases)];
    std::u16string units((size - 3) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[3 + 2 * i] | (data[4 + 2 * i] << 8));
    const std::size_t titleLength = (data[1] | (data[2] << 8)) % (units.size() + 1);
    const std::u16string_view title = std::u16string_view(units).substr(0, titleLength);
    const std::u16string_view content = std::u16string_view(units).substr(titleLength);

    const std::filesystem::path& folder = fuzz::scratchFolder();
    const std::filesystem::path path = folder / "library.txt";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (base.exists) fuzz::writeBytes(path, base.bytes);

    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    if (base.openFirst) FUZZ_CHECK(file.openLibrary(table).ok());
    const std::string before = base.exists ? fuzz::readBytes(path) : std::string();

    const quarnel::Status status = file.appendEntry(title, content);
    const std::optional<std::size_t> badInTitle = firstUnencodable(title);
    const std::optional<std::size_t> badInContent = firstUnencodable(content);
    if (badInTitle || badInContent) {
        FUZZ_CHECK(!status.ok());
        const quarnel::Error& error = status.error();
        FUZZ_CHECK(error.operation == quarnel::Operation::Encode);
        FUZZ_CHECK(error.field == (badInTitle ? quarnel::Field::Title : quarnel::Field::Content));
        const std::size_t position = badInTitle ? *badInTitle : *badInContent;
        FUZZ_CHECK(error.position == position);
        FUZZ_CHECK(error.character == codePoints(badInTitle ? title : content)[position]);
        FUZZ_CHECK(std::filesystem::exists(path) == base.exists);
        if (base.exists) FUZZ_CHECK(fuzz::readBytes(path) == before);
        FUZZ_CHECK(fuzz::onlyFileIn(folder, path) || !base.exists);
        return 0;
    }
    FUZZ_CHECK(status.ok());

    // The bytes added: CR LF, the title line, the content with its inner blank lines kept,
    // CR LF; nothing before them moves.
    std::string added = "\r\n";
    added += quarnel::TitleMarker;
    FUZZ_CHECK(!quarnel::cp936::encodeAppend(title, added, quarnel::cp936::Escapes::Refuse));
    added += "\r\n";
    std::string encodedContent;
    FUZZ_CHECK(
        !quarnel::cp936::encodeAppend(content, encodedContent, quarnel::cp936::Escapes::Refuse));
    added += quarnel::blank_lines::keep(encodedContent);
    added += "\r\n";
    const std::string after = fuzz::readBytes(path);
    FUZZ_CHECK(after == before + added);

    // A rewrite later in the same run keeps the appended entry although the table lacks it.
    if (base.openFirst) {
        FUZZ_CHECK(file.rewriteLibrary(table).ok());
        FUZZ_CHECK(fuzz::referenceCompact(fuzz::readBytes(path)) == fuzz::referenceCompact(after));
        FUZZ_CHECK(fuzz::onlyFileIn(folder, path));
    }

    // The next start reads the base's entries, then what was typed, line by line in UTF-16,
    // each empty line between the content's first and last non-empty ones read as one space.
    std::u16string typed(quarnel::TitleMarker.begin(), quarnel::TitleMarker.end());
    typed += title;
    typed += u"\r\n";
    typed += withInnerBlanksKept(content);
    const auto expected = fuzz::referenceEntries(std::u16string_view(typed));
    const std::string baseCompacted = fuzz::referenceCompact(before);
    const std::size_t baseCount = fuzz::referenceEntries(std::string_view(baseCompacted)).size();
    quarnel::LibraryFile next(path);
    quarnel::EntryTable reread;
    FUZZ_CHECK(next.openLibrary(reread).ok());
    FUZZ_CHECK(reread.entryCount() == static_cast<std::int32_t>(baseCount + expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(quarnel::EntryTableAccess::hasTitleLine(reread, baseCount + i));
        FUZZ_CHECK(reread.titles()[baseCount + i] == expected[i].title);
        FUZZ_CHECK(reread.contents()[baseCount + i] == fuzz::joinedContent(expected[i].lines));
    }

    return 0;
}
