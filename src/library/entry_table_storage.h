#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/bytes.h"
#include "library/compaction.h"
#include "library/cr_search.h"
#include "library/entry_table.h"

namespace quarnel {

struct CharacterNeedle;

// Where one slot's lines are, as byte offsets into the compacted library. The title line runs
// from `lineStart` to the CR at `titleEnd`; the content is the range from `titleEnd` to the CR
// that ends the last content line, `contentEnd` ("CR LF L1 CR LF L2": exactly the content's
// bytes). An entry without content lines has contentEnd == titleEnd. The title-less leading
// entry has titleEnd == lineStart. Worked out when asked for, from the title starts alone.
struct EntryTable::Slot {
    std::size_t lineStart = 0;
    std::size_t titleEnd = 0;
    std::size_t contentEnd = 0;
};

// The library's bytes and where its title lines start: nothing is decoded or copied per
// entry at load time; a title is decoded when it is shown, and searched in these bytes.
struct EntryTable::Storage {
    std::shared_ptr<const Bytes> bytes;
    std::shared_ptr<const TitleStarts> titleStarts;
    std::vector<bool> blanked;                               // empty until the first blank
    std::map<std::size_t, EntryTable::EntryBytes> replaced;  // slots changed in place
    std::int32_t entryCount = 0;
    bool leadingTitleless = false;  // slot 0 holds content lines that came before any title
    bool spare = false;             // one slot after the last entry (a trailing content line)

    std::size_t slotCount() const { return static_cast<std::size_t>(entryCount) + spare; }
    bool isBlanked(std::size_t i) const { return i < blanked.size() && blanked[i]; }
    // What the in-place edit put in slot i; null while the slot's lines are in `bytes`.
    const EntryTable::EntryBytes* replacement(std::size_t i) const {
        if (replaced.empty()) return nullptr;
        const auto found = replaced.find(i);
        return found != replaced.end() ? &found->second : nullptr;
    }
    // The CR that ends the title line starting at `lineStart`, the next title line (or the end)
    // being at `next`: in a compacted library every line ends with CR LF, so it is the first CR
    // after the marker, and at the latest the one before `next`. With `limit`, looked for in
    // the limit bytes after the marker only.
    static std::size_t titleEnd(std::string_view bytes, std::size_t lineStart, std::size_t next,
                                std::size_t limit = std::string_view::npos) {
        const std::size_t title = std::min(lineStart + TitleMarker.size(), next - 2);
        const std::size_t searchEnd = title + std::min(limit, next - 2 - title);
        const char* cr = findCr(bytes.data() + title, bytes.data() + searchEnd);
        return cr ? static_cast<std::size_t>(cr - bytes.data()) : searchEnd;
    }
    // Slot i's lines; `i` is below entryCount.
    // With `titleLimit`, the title's end is looked for in its first titleLimit bytes only, and
    // titleEnd is at most that far in: a title may be megabytes long.
    Slot slot(std::size_t i, std::size_t titleLimit = std::string_view::npos) const;
    // The bytes after TitleMarker of slot i's title line; empty for the leading entry.
    std::string_view titleBytes(std::size_t i, std::size_t limit = std::string_view::npos) const;

    // Where slot i's lines begin in `bytes` (their end for i past the last title line).
    std::size_t slotBegin(std::size_t i) const;
    // The slot whose lines hold byte `at` of `bytes`, looked for from slot `hint` on, which
    // begins at or before `at`: a search's next match is mostly a few slots on.
    std::size_t slotAt(std::size_t at, std::size_t hint = 0) const;
    // The searches: the first slot from `from` on, below entryCount, whose title (and, with
    // `contents`, whose content) holds `needle` as whole characters; deleted slots never
    // match. entryCount when none does. Runs over `bytes` as they are, and over the slots
    // changed in place.
    std::size_t find(const CharacterNeedle& needle, std::size_t from, bool contents) const;
};

// What the engine itself needs of a table beyond its public face, and what the tests of
// the parse look at.
struct EntryTableAccess {
    using Slot = EntryTable::Slot;
    using Storage = EntryTable::Storage;

    // Builds the table of a compacted library whose title lines start at `titleStarts`.
    // Throws std::length_error (more entries than a 32-bit count holds); the caller turns it
    // into an Error.
    static void load(EntryTable& table, std::shared_ptr<const Bytes> bytes,
                     std::shared_ptr<const TitleStarts> titleStarts);

    static bool isBlanked(const EntryTable& table, std::size_t i);
    // The table's storage; null for a table never loaded.
    static const Storage* storage(const EntryTable& table) { return table.m_storage.get(); }
    // False only for the title-less entry formed by content lines before the first title line.
    static bool hasTitleLine(const EntryTable& table, std::size_t i);
    // True for a slot without content lines, found without decoding the content.
    static bool contentIsEmpty(const EntryTable& table, std::size_t i);

    // Gives the table a copy of its bytes where it reads them through a mapping of the file,
    // before that file is overwritten in place.
    static void ownBytes(const EntryTable& table);

    // Puts the bytes of the rewritten library's entries, in order, into `sink`: for each slot
    // TitleMarker + title CR LF, then the content and CR LF; a blanked slot as CR LF alone.
    template <class Sink>
    static void write(const EntryTable& table, Sink&& sink);
};

template <class Sink>
void EntryTableAccess::write(const EntryTable& table, Sink&& sink) {
    static constexpr std::string_view kLineEnd = "\r\n";
    static constexpr std::size_t kNone = std::string_view::npos;
    const EntryTable::Storage* storage = table.m_storage.get();
    if (!storage) return;
    const std::string_view bytes = storage->bytes->view();
    const TitleStarts& starts = *storage->titleStarts;
    const std::size_t leading = storage->leadingTitleless ? 1 : 0;
    const auto entries = static_cast<std::size_t>(storage->entryCount);
    // The entries left as they were are written from the bytes as one run each time, up to
    // the next blanked or changed slot: each title line's CR LF, then the entry's content
    // ("CR LF L1 ... CR LF Ln") and its CR LF, which in the compacted bytes are the bytes that
    // follow up to the next title line. So one entry's content and the next entry's title
    // line go out as one piece, from the CR LF ending the one title line to that ending the
    // next: one piece per entry. `from` is where the run's bytes not yet put begin.
    std::size_t from = kNone;
    const auto endRun = [&](std::size_t to) {
        if (from != kNone && to != from) sink(bytes.substr(from, to - from));
        from = kNone;
    };
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t lineStart = i < leading ? 0 : starts[i - leading];
        if (storage->isBlanked(i)) {
            endRun(lineStart);
            sink(kLineEnd);
            continue;
        }
        if (const EntryTable::EntryBytes* entry = storage->replacement(i)) {
            endRun(lineStart);
            sink(TitleMarker);
            sink(entry->title);
            sink(kLineEnd);
            sink(entry->content);
            sink(kLineEnd);
            continue;
        }
        if (from == kNone) from = lineStart;
        if (i < leading) continue;  // its lines as they were, before the first title line
        const std::size_t k = i - leading;
        const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        const std::size_t titleEnd = Storage::titleEnd(bytes, lineStart, next);
        sink(bytes.substr(from, titleEnd + 2 - from));
        from = titleEnd;
    }
    endRun(bytes.size());
}

}  // namespace quarnel
