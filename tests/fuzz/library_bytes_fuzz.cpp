// Arbitrary bytes as a library file: compaction, load, rewrite and deleting one entry must
// agree with the reference model, and no byte of a line may change on the way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "library/compaction.h"
#include "library/content_search.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/library_file.h"

namespace {

using fuzz::Entry;

// Where the title lines of a compacted text start.
quarnel::TitleStarts titleStarts(std::string_view compacted) {
    quarnel::TitleStarts starts;
    for (std::string_view line : fuzz::splitLines(compacted))
        if (fuzz::startsWithMarker(line))
            starts.push_back(static_cast<std::size_t>(line.data() - compacted.data()));
    return starts;
}

void checkCompacted(std::string_view input, std::string_view compacted) {
    FUZZ_CHECK(compacted == fuzz::referenceCompact(input));
    // No empty line and CR only as part of the CR LF that ends every line.
    FUZZ_CHECK(compacted.empty() || compacted.ends_with("\r\n"));
    FUZZ_CHECK(!compacted.starts_with("\r\n"));
    FUZZ_CHECK(compacted.find("\r\n\r\n") == std::string_view::npos);
    for (std::size_t i = compacted.find('\r'); i != std::string_view::npos;
         i = compacted.find('\r', i + 1))
        FUZZ_CHECK(i + 1 < compacted.size() && compacted[i + 1] == '\n');

    quarnel::TitleStarts starts;
    FUZZ_CHECK(quarnel::isCompact(compacted, starts));
    FUZZ_CHECK(starts == titleStarts(compacted));
    const quarnel::Bytes again = quarnel::compact(compacted, starts);
    FUZZ_CHECK(again.view() == compacted);  // idempotent
    FUZZ_CHECK(starts == titleStarts(compacted));

    // Decoding and encoding a line gives back its bytes, whatever they are.
    for (std::string_view line : fuzz::splitLines(input)) {
        const std::u16string text = quarnel::cp936::decode(line);
        FUZZ_CHECK(text.find(u'\r') == std::u16string::npos);
        std::string bytes;
        FUZZ_CHECK(!quarnel::cp936::encodeAppend(text, bytes, quarnel::cp936::Escapes::Restore));
        FUZZ_CHECK(bytes == line);
    }
}

void checkTable(const quarnel::EntryTable& table, const std::vector<Entry<char>>& entries,
                std::string_view compacted) {
    FUZZ_CHECK(table.entryCount() == static_cast<std::int32_t>(entries.size()));
    const bool spare =
        !entries.empty() && !fuzz::splitLines(compacted).back().starts_with("----------");
    FUZZ_CHECK(table.slotCount() == entries.size() + (spare ? 1 : 0));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(quarnel::EntryTableAccess::hasTitleLine(table, i) == entries[i].titled);
        FUZZ_CHECK(table.titles()[i] == quarnel::cp936::decode(entries[i].title));
        std::u16string content;
        for (std::string_view line : entries[i].lines) {
            content += u"\r\n";
            content += quarnel::cp936::decode(line);
        }
        FUZZ_CHECK(table.contents()[i] == content);
        FUZZ_CHECK(quarnel::EntryTableAccess::contentIsEmpty(table, i) == content.empty());
    }
    if (spare) {
        FUZZ_CHECK(table.titles()[entries.size()].empty());
        FUZZ_CHECK(table.contents()[entries.size()].empty());
    }
}

// Both searches, over the undecoded bytes, find what a search of the decoded titles (and
// contents) finds, for pieces of the input as text: cut anywhere, so at every kind of
// character boundary.
void checkSearches(const quarnel::EntryTable& table, std::string_view input) {
    const std::size_t slots = table.slotCount();
    const auto entries = static_cast<std::size_t>(table.entryCount());
    for (std::size_t k = 0; k < 8 && k < input.size(); ++k) {
        const std::size_t at = static_cast<unsigned char>(input[k]) * 131 % input.size();
        const std::u16string text = quarnel::cp936::decode(input.substr(at, 1 + k % 4));
        const std::size_t from = k % 3 == 0 ? 0 : at % (slots + 1);
        // Line breaks are left to the title search: the content search looks for an empty
        // line as the file stores it.
        const bool contents = text.find_first_of(u"\r\n") == std::u16string::npos;
        std::size_t title = slots;
        std::size_t entry = slots;
        for (std::size_t i = from; i < entries && (title == slots || entry == slots); ++i) {
            const bool inTitle = table.titles()[i].find(text) != std::u16string::npos;
            if (title == slots && inTitle) title = i;
            if (entry == slots &&
                (inTitle || table.contents()[i].find(text) != std::u16string::npos))
                entry = i;
        }
        FUZZ_CHECK(table.findTitle(text, from) == title);
        if (contents) FUZZ_CHECK(quarnel::findEntry(table, text, from) == entry);
    }
}

// Whether a file is refused as not text in the code page: a UTF-16 or UTF-32 byte-order
// mark, or in the first 4 KiB at least 4 NULs, 1 in 32 bytes, and no title marker.
bool refusedAsForeign(std::string_view bytes) {
    for (std::string_view mark : {std::string_view("\xFF\xFE", 2), std::string_view("\xFE\xFF", 2),
                                  std::string_view("\0\0\xFE\xFF", 4)})
        if (bytes.starts_with(mark)) return true;
    const std::string_view head = bytes.substr(0, 4096);
    std::size_t nuls = 0;
    for (const char c : head) nuls += c == '\0';
    return nuls >= 4 && nuls * 32 >= head.size() &&
           head.find("----------") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string compacted = fuzz::referenceCompact(input);
    {
        quarnel::TitleStarts starts;
        checkCompacted(input, quarnel::compact(input, starts).view());
        FUZZ_CHECK(starts == titleStarts(compacted));
    }

    const std::filesystem::path& folder = fuzz::scratchFolder();
    const std::filesystem::path path = folder / "library.txt";
    fuzz::writeBytes(path, input);

    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    const quarnel::Status opened = file.openLibrary(table);
    if (refusedAsForeign(input)) {
        FUZZ_CHECK(!opened.ok() && opened.error().foreign != quarnel::Foreign::None);
        FUZZ_CHECK(fuzz::readBytes(path) == input);
        return 0;
    }
    FUZZ_CHECK(opened.ok());
    FUZZ_CHECK(fuzz::readBytes(path) == compacted);
    const std::vector<Entry<char>> entries = fuzz::referenceEntries(std::string_view(compacted));
    checkTable(table, entries, compacted);
    checkSearches(table, input);

    // Rewrite with nothing deleted: the bytes of the format, and compaction gives back F.
    FUZZ_CHECK(file.rewriteLibrary(table).ok());
    const std::string rewritten = fuzz::readBytes(path);
    FUZZ_CHECK(rewritten == fuzz::referenceRewrite(entries));
    FUZZ_CHECK(fuzz::referenceCompact(rewritten) == compacted);
    FUZZ_CHECK(fuzz::onlyFileIn(folder, path));

    // Delete one entry, chosen by the input: exactly its lines go.
    if (!entries.empty()) {
        const std::size_t chosen = (size == 0 ? 0 : data[0] + size) % entries.size();
        table.blank(chosen);
        FUZZ_CHECK(quarnel::EntryTableAccess::isBlanked(table, chosen));
        FUZZ_CHECK(table.titles()[chosen].empty() && table.contents()[chosen].empty());
        FUZZ_CHECK(file.rewriteLibrary(table).ok());
        const std::string afterDelete = fuzz::readBytes(path);
        FUZZ_CHECK(afterDelete == fuzz::referenceRewrite(entries, chosen));
        std::vector<Entry<char>> kept = entries;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(chosen));
        FUZZ_CHECK(fuzz::referenceCompact(afterDelete) ==
                   fuzz::referenceCompact(fuzz::referenceRewrite(kept)));

        // The next start reads the entries that were kept, nothing else.
        quarnel::LibraryFile next(path);
        quarnel::EntryTable reread;
        const quarnel::Status reopened = next.openLibrary(reread);
        if (refusedAsForeign(afterDelete)) {  // the kept lines begin like a byte-order mark
            FUZZ_CHECK(!reopened.ok());
            return 0;
        }
        FUZZ_CHECK(reopened.ok());
        FUZZ_CHECK(reread.entryCount() == static_cast<std::int32_t>(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i)
            FUZZ_CHECK(reread.titles()[i] == quarnel::cp936::decode(kept[i].title));
    }
    return 0;
}
