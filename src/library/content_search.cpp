#include "library/content_search.h"

#include <string>

#include "library/blank_lines.h"
#include "library/byte_search.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"

namespace quarnel {

namespace {

using Storage = EntryTableAccess::Storage;

bool isLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Whether `size` bytes from `at` lie in [begin, end) and start at a character.
bool holdsAt(std::string_view bytes, std::size_t at, std::size_t size, std::size_t begin,
             std::size_t end) {
    return at >= begin && at + size <= end && startsCharacter(bytes, at);
}

// The first start of `needle` in `text` that starts a character; npos when none.
std::size_t findCharacters(std::string_view text, std::string_view needle) {
    for (std::size_t at = findBytes(text, needle, 0); at != std::string_view::npos;
         at = findBytes(text, needle, at + 1))
        if (startsCharacter(text, at)) return at;
    return std::string_view::npos;
}

// The slot whose lines hold byte `at` of the library.
std::size_t slotAt(const Storage& storage, std::size_t at) {
    const TitleStarts& starts = *storage.titleStarts;
    std::size_t low = 0;  // the number of title starts at or before `at`, found by halving
    std::size_t high = starts.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (starts[middle] <= at)
            low = middle + 1;
        else
            high = middle;
    }
    const std::size_t leading = storage.leadingTitleless ? 1 : 0;
    return low == 0 ? 0 : low - 1 + leading;
}

// Where slot i's lines begin in the library's bytes.
std::size_t slotBegin(const Storage& storage, std::size_t i) {
    const std::size_t leading = storage.leadingTitleless ? 1 : 0;
    if (i < leading) return 0;
    const std::size_t k = i - leading;
    return k < storage.titleStarts->size() ? (*storage.titleStarts)[k] : storage.bytes->size;
}

// The first slot from `from` on whose lines in the library's bytes hold `needle`, passing
// over deleted slots and those changed in place; `entries` when none.
std::size_t findInBytes(const Storage& storage, std::string_view needle, std::size_t from,
                        std::size_t entries) {
    const std::string_view bytes = storage.bytes->view();
    for (std::size_t at = findBytes(bytes, needle, slotBegin(storage, from));
         at != std::string_view::npos;) {
        const std::size_t i = slotAt(storage, at);
        if (i >= entries) return entries;
        if (storage.isBlanked(i) || storage.replacement(i) != nullptr) {
            at = findBytes(bytes, needle, slotBegin(storage, i + 1));
            continue;
        }
        const EntryTableAccess::Slot slot = storage.slot(i);
        const bool titled = !(i == 0 && storage.leadingTitleless);
        const std::size_t titleBegin =
            titled ? slot.lineStart + TitleMarker.size() : slot.lineStart;
        // The title, and the content from the CR LF that ends the title line.
        if (holdsAt(bytes, at, needle.size(), titleBegin, slot.titleEnd) ||
            holdsAt(bytes, at, needle.size(), slot.titleEnd, slot.contentEnd))
            return i;
        // Not in the title marker, nor across the title and the content.
        at = findBytes(bytes, needle, at < titleBegin ? titleBegin : at + 1);
    }
    return entries;
}

}  // namespace

bool startsCharacter(std::string_view bytes, std::size_t at) {
    // A byte below 0x40 is a character of its own and never a second byte, so the walk may
    // begin right after the last one before `at` (at the latest, the line's CR LF). Every
    // lead byte followed by a second byte is a character in this code page: none is unmapped.
    std::size_t p = at;
    while (p > 0 && static_cast<unsigned char>(bytes[p - 1]) >= 0x40) --p;
    while (p < at) {
        const bool pair = isLead(static_cast<unsigned char>(bytes[p])) && p + 1 < bytes.size() &&
                          isTrail(static_cast<unsigned char>(bytes[p + 1]));
        p += pair ? 2 : 1;
    }
    return p == at;
}

std::size_t findEntry(const EntryTable& table, std::u16string_view text, std::size_t from) {
    const std::size_t slots = table.slotCount();
    const auto entries = static_cast<std::size_t>(table.entryCount());
    if (text.empty()) return table.findTitle(text, from);
    const Storage* storage = EntryTableAccess::storage(table);
    std::string encoded;
    // Text with a character the code page has no code for is in no entry.
    if (!storage || from >= entries || cp936::encodeAppend(text, encoded, cp936::Escapes::Restore))
        return slots;
    const std::string needle = blank_lines::keep(encoded);

    std::size_t found = findInBytes(*storage, needle, from, entries);
    // Slots changed in place hold their text apart from the library's bytes; a title and its
    // content are searched each on its own, as in the bytes.
    for (auto it = storage->replaced.lower_bound(from);
         it != storage->replaced.end() && it->first < found; ++it) {
        if (storage->isBlanked(it->first)) continue;
        if (findCharacters(it->second.title, needle) != std::string_view::npos ||
            findCharacters(it->second.content, needle) != std::string_view::npos) {
            found = it->first;
            break;
        }
    }
    return found < entries ? found : slots;
}

}  // namespace quarnel
