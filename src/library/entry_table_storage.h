#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/bytes.h"
#include "library/entry_table.h"

namespace quarnel {

// One slot, as byte offsets into the compacted library. The title line runs from
// `lineStart` to the CR at `titleEnd`; the content is the range from `titleEnd` to the CR
// that ends the last content line, `contentEnd` ("CR LF L1 CR LF L2": exactly the content's
// bytes). An entry without content lines has contentEnd == titleEnd. The title-less leading
// entry has titleEnd == lineStart.
struct EntryTable::Slot {
    std::size_t lineStart = 0;
    std::size_t titleEnd = 0;
    std::size_t contentEnd = 0;
    std::size_t titleOffset = 0;  // into Storage::titles
    std::size_t titleLength = 0;
    bool blanked = false;
};

struct EntryTable::Storage {
    std::shared_ptr<const Bytes> bytes;
    // Every title, decoded, one after another; written once while loading, then shared by
    // copies of the table.
    std::shared_ptr<const char16_t[]> titles;
    std::vector<Slot> slots;
    std::int32_t entryCount = 0;
    bool leadingTitleless = false;  // slot 0 holds content lines that came before any title
};

// What the engine itself needs of a table beyond its public face, and what the tests of
// the parse look at.
struct EntryTableAccess {
    using Slot = EntryTable::Slot;
    using Storage = EntryTable::Storage;

    // Builds the table of a compacted library whose title lines start at `titleStarts`.
    // Throws std::bad_alloc or std::length_error (more entries than a 32-bit count holds);
    // the caller turns them into an Error.
    static void load(EntryTable& table, std::shared_ptr<const Bytes> bytes,
                     const std::vector<std::size_t>& titleStarts);

    static bool isBlanked(const EntryTable& table, std::size_t i);
    // False only for the title-less entry formed by content lines before the first title line.
    static bool hasTitleLine(const EntryTable& table, std::size_t i);
    // True for a slot without content lines, found without decoding the content.
    static bool contentIsEmpty(const EntryTable& table, std::size_t i);

    // Puts the bytes of the rewritten library's entries, slot by slot, into `sink`.
    template <class Sink>
    static void write(const EntryTable& table, Sink&& sink);
};

template <class Sink>
void EntryTableAccess::write(const EntryTable& table, Sink&& sink) {
    static constexpr std::string_view kLineEnd = "\r\n";
    const EntryTable::Storage* storage = table.m_storage.get();
    if (!storage) return;
    const std::string_view bytes = storage->bytes->view();
    for (std::size_t i = 0; i < static_cast<std::size_t>(storage->entryCount); ++i) {
        const Slot& slot = storage->slots[i];
        if (slot.blanked) {
            sink(kLineEnd);
        } else if (i == 0 && storage->leadingTitleless) {
            // Its lines as they were, before the first title line.
            sink(bytes.substr(slot.lineStart, slot.contentEnd + 2 - slot.lineStart));
        } else {
            // "TitleMarker T" CR LF, then the content ("CR LF L1 ... CR LF Ln") and CR LF.
            // In the compacted bytes each range is followed by its own CR LF.
            sink(bytes.substr(slot.lineStart, slot.titleEnd + 2 - slot.lineStart));
            sink(bytes.substr(slot.titleEnd, slot.contentEnd + 2 - slot.titleEnd));
        }
    }
}

}  // namespace quarnel
