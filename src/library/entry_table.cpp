#include "library/entry_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "library/byte_search.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"

namespace quarnel {

using Slot = EntryTableAccess::Slot;
using Storage = EntryTableAccess::Storage;
using EntryBytes = EntryTable::EntryBytes;

Slot Storage::slot(std::size_t i, std::size_t titleLimit) const {
    const TitleStarts& starts = *titleStarts;
    const std::string_view text = bytes->view();
    const auto startOf = [&](std::size_t k) { return k < starts.size() ? starts[k] : text.size(); };
    Slot slot;
    std::size_t k = i;
    if (leadingTitleless) {
        if (i == 0) {
            slot.contentEnd = startOf(0) - 2;
            return slot;
        }
        k = i - 1;
    }
    // In a compacted library each line ends with CR LF, so an entry's lines run from its title
    // line up to the CR LF before the next title line (or the end). The searches stay inside
    // the entry's own bytes whatever they hold.
    const std::size_t next = startOf(k + 1);
    slot.lineStart = starts[k];
    slot.titleEnd = titleEnd(text, slot.lineStart, next, titleLimit);
    slot.contentEnd = next - 2;
    return slot;
}

std::string_view Storage::titleBytes(std::size_t i, std::size_t limit) const {
    if (const EntryTable::EntryBytes* entry = replacement(i))
        return std::string_view(entry->title).substr(0, limit);
    if (i == 0 && leadingTitleless) return {};
    const Slot s = slot(i, limit);
    const std::size_t begin = std::min(s.lineStart + TitleMarker.size(), s.titleEnd);
    return bytes->view().substr(begin, s.titleEnd - begin);
}

namespace {

// Slot i when it is an entry that was not blanked; the spare slot and blanked slots are empty.
const Storage* liveEntry(const Storage* storage, std::size_t i) {
    return storage && i < static_cast<std::size_t>(storage->entryCount) && !storage->isBlanked(i)
               ? storage
               : nullptr;
}

}  // namespace

std::u16string EntryTable::Titles::operator[](std::size_t i) const {
    const Storage* storage = liveEntry(m_table->m_storage.get(), i);
    if (!storage) return {};
    try {
        return cp936::decode(storage->titleBytes(i));
    } catch (const std::bad_alloc&) {
        return {};  // only the display suffers; the library's bytes are untouched
    }
}

std::u16string EntryTable::Titles::start(std::size_t i, std::size_t units) const {
    const Storage* storage = liveEntry(m_table->m_storage.get(), i);
    if (!storage) return {};
    try {
        // A character takes one or two bytes: of this many, only one cut in two at the end
        // decodes otherwise than in the whole title, and it lies past the first `units`.
        std::u16string text = cp936::decode(storage->titleBytes(i, 2 * units + 2));
        if (text.size() > units) text.resize(units);
        return text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::u16string EntryTable::Contents::operator[](std::size_t i) const {
    const Storage* storage = liveEntry(m_table->m_storage.get(), i);
    if (!storage) return {};
    if (const EntryBytes* entry = storage->replacement(i)) return cp936::decode(entry->content);
    const Slot slot = storage->slot(i);
    if (slot.contentEnd == slot.titleEnd) return {};
    const std::string_view bytes =
        storage->bytes->view().substr(slot.titleEnd, slot.contentEnd - slot.titleEnd);
    try {
        std::u16string content;
        // The leading title-less entry's range starts at its first line, not at a line end.
        if (i == 0 && storage->leadingTitleless) content = u"\r\n";
        cp936::decodeAppend(bytes, content);
        return content;
    } catch (const std::bad_alloc&) {
        return {};  // only the display suffers; the library's bytes are untouched
    }
}

bool EntryTableAccess::contentIsEmpty(const EntryTable& table, std::size_t i) {
    const Storage* storage = liveEntry(table.m_storage.get(), i);
    if (!storage) return true;
    if (const EntryBytes* entry = storage->replacement(i)) return entry->content.empty();
    const Slot slot = storage->slot(i);
    return slot.contentEnd == slot.titleEnd;
}

std::int32_t EntryTable::entryCount() const {
    return m_storage ? m_storage->entryCount : 0;
}

std::size_t EntryTable::slotCount() const {
    return m_storage ? m_storage->slotCount() : 0;
}

EntryTable::Storage& EntryTable::ownStorage() {
    if (m_storage.use_count() > 1) m_storage = std::make_shared<Storage>(*m_storage);
    return *m_storage;
}

void EntryTable::blank(std::size_t i) {
    if (!m_storage || i >= m_storage->slotCount()) return;
    Storage& storage = ownStorage();
    if (storage.blanked.empty()) storage.blanked.resize(storage.slotCount());
    storage.blanked[i] = true;
}

std::optional<EntryBytes> EntryTable::replace(std::size_t i, EntryBytes entry) {
    if (!m_storage || i >= static_cast<std::size_t>(m_storage->entryCount)) return std::nullopt;
    Storage& storage = ownStorage();
    std::optional<EntryBytes> previous;
    if (const auto found = storage.replaced.find(i); found != storage.replaced.end())
        previous = std::move(found->second);
    storage.replaced[i] = std::move(entry);
    return previous;
}

void EntryTable::putBack(std::size_t i, std::optional<EntryBytes> previous) {
    if (!m_storage || i >= static_cast<std::size_t>(m_storage->entryCount)) return;
    Storage& storage = ownStorage();
    if (previous)
        storage.replaced[i] = std::move(*previous);
    else
        storage.replaced.erase(i);
}

bool EntryTableAccess::isBlanked(const EntryTable& table, std::size_t i) {
    return table.m_storage && table.m_storage->isBlanked(i);
}

std::size_t EntryTable::findTitle(std::u16string_view text, std::size_t from) const {
    const Storage* storage = m_storage.get();
    if (!storage) return 0;
    const std::size_t slots = storage->slotCount();
    const auto entries = static_cast<std::size_t>(storage->entryCount);
    if (text.empty()) {
        for (std::size_t i = from; i < entries; ++i)
            if (!storage->isBlanked(i) && !storage->titleBytes(i).empty()) return i;
        return slots;
    }
    // A title holds the text where its bytes hold the text's bytes as whole characters. Text
    // the code page cannot store is in no title, nor is a CR, which ends a title line.
    std::string bytes;
    if (from >= entries || !encodeForSearch(text, bytes) || bytes.find('\r') != std::string::npos)
        return slots;
    const std::size_t found = storage->find(CharacterNeedle(std::move(bytes)), from, false);
    return found < entries ? found : slots;
}

std::size_t Storage::slotBegin(std::size_t i) const {
    const std::size_t leading = leadingTitleless ? 1 : 0;
    if (i < leading) return 0;
    const std::size_t k = i - leading;
    return k < titleStarts->size() ? (*titleStarts)[k] : bytes->size;
}

std::size_t Storage::slotAt(std::size_t at, std::size_t hint) const {
    const TitleStarts& starts = *titleStarts;
    const std::size_t leading = leadingTitleless ? 1 : 0;
    // The number of title starts at or before `at`: at least those up to the hint's, then
    // found by doubling steps and halving.
    std::size_t low = std::min(hint >= leading ? hint - leading + 1 : 0, starts.size());
    std::size_t high = low;
    for (std::size_t step = 1; high < starts.size() && starts[high] <= at; step *= 2) {
        low = high + 1;
        high = low + step;
    }
    high = std::min(high, starts.size());
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (starts[middle] <= at)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? 0 : low - 1 + leading;
}

std::size_t Storage::find(const CharacterNeedle& needle, std::size_t from, bool contents) const {
    const auto entries = static_cast<std::size_t>(entryCount);
    const std::string_view text = bytes->view();
    const std::size_t size = needle.bytes.size();
    std::size_t found = entries;
    std::size_t i = from;                          // the slot the byte search goes on in
    std::size_t linesOf = std::string_view::npos;  // the slot `lines` is of
    Slot lines;
    CharacterWalk walk(text, slotBegin(from));
    for (std::size_t at = findBytes(text, needle.bytes, slotBegin(from));
         at != std::string_view::npos;) {
        i = slotAt(at, i);
        if (i >= entries) break;
        std::size_t next = std::string_view::npos;  // where to look on; npos: the next slot
        if (!isBlanked(i) && replacement(i) == nullptr) {
            if (linesOf != i) lines = slot(linesOf = i);  // once, even for a title of megabytes
            const std::size_t title =
                i == 0 && leadingTitleless ? lines.lineStart : lines.lineStart + TitleMarker.size();
            const bool inTitle = at < lines.titleEnd;
            if (at < title) {
                next = title;  // in the marker
            } else if (inTitle || contents) {
                // Within the title or within the content ("CR LF L1 ..."), never across both.
                if (at + size <= (inTitle ? lines.titleEnd : lines.contentEnd)) {
                    if (needle.wholeAt(walk, at)) {
                        found = i;
                        break;
                    }
                    next = at + 1;
                } else if (inTitle && contents) {
                    next = lines.titleEnd;
                }
            }
        }
        if (next == std::string_view::npos) next = slotBegin(++i);
        at = findBytes(text, needle.bytes, next);
    }
    // Slots changed in place hold their lines apart from `bytes`; a title and its content are
    // searched each on its own, as in the bytes.
    for (auto it = replaced.lower_bound(from); it != replaced.end() && it->first < found; ++it) {
        if (isBlanked(it->first)) continue;
        if (needle.findIn(it->second.title) != std::string_view::npos ||
            (contents && needle.findIn(it->second.content) != std::string_view::npos))
            return it->first;
    }
    return found;
}

bool EntryTableAccess::hasTitleLine(const EntryTable& table, std::size_t i) {
    return !(i == 0 && table.m_storage && table.m_storage->leadingTitleless);
}

void EntryTableAccess::ownBytes(const EntryTable& table) {
    Storage* storage = table.m_storage.get();
    if (!storage || storage->bytes->data) return;
    auto own = std::make_shared<Bytes>();
    own->size = storage->bytes->size;
    own->data = std::make_unique_for_overwrite<char[]>(own->size);
    std::memcpy(own->data.get(), storage->bytes->view().data(), own->size);
    storage->bytes = std::move(own);
}

void EntryTableAccess::load(EntryTable& table, std::shared_ptr<const Bytes> bytes,
                            std::shared_ptr<const TitleStarts> titleStarts) {
    auto storage = std::make_shared<Storage>();
    const std::size_t size = bytes->size;
    storage->leadingTitleless = size != 0 && (titleStarts->empty() || titleStarts->front() != 0);
    const std::size_t slots = titleStarts->size() + (storage->leadingTitleless ? 1 : 0);
    if (slots > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("too many entries");
    storage->entryCount = static_cast<std::int32_t>(slots);
    storage->bytes = std::move(bytes);
    storage->titleStarts = std::move(titleStarts);
    if (slots != 0) {
        const Slot last = storage->slot(slots - 1);
        storage->spare = last.contentEnd != last.titleEnd;  // after a trailing content line
    }
    table.m_storage = std::move(storage);
}

}  // namespace quarnel
