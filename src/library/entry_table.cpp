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
    storage.search.reset();  // the titles the search runs over changed
    return previous;
}

void EntryTable::putBack(std::size_t i, std::optional<EntryBytes> previous) {
    if (!m_storage || i >= static_cast<std::size_t>(m_storage->entryCount)) return;
    Storage& storage = ownStorage();
    if (previous)
        storage.replaced[i] = std::move(*previous);
    else
        storage.replaced.erase(i);
    storage.search.reset();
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
    // A title holds the text only if its bytes hold the text's bytes, so the search runs over
    // the undecoded titles and decodes just those where the text's bytes turn up. Text with a
    // character the code page has no code for is in no title.
    std::string needle;
    if (from >= entries || cp936::encodeAppend(text, needle, cp936::Escapes::Restore)) return slots;
    const Storage::SearchText& search = storage->searchText();
    const std::vector<std::size_t>& begins = search.begins;
    const std::size_t leading = storage->leadingTitleless ? 1 : 0;
    const auto beginOf = [&](std::size_t k) {
        return k < begins.size() ? begins[k] : search.bytes.size();
    };
    std::size_t at = beginOf(from > leading ? from - leading : 0);
    for (;;) {
        at = findBytes(search.bytes, needle, at);
        if (at == std::string_view::npos) return slots;
        // The title the hit starts in, and its end (the CR after it).
        const auto k = static_cast<std::size_t>(std::upper_bound(begins.begin(), begins.end(), at) -
                                                begins.begin()) -
                       1;
        const std::size_t i = k + leading;
        const std::size_t end = beginOf(k + 1) - 1;
        if (at + needle.size() <= end && !storage->isBlanked(i) &&
            cp936::decode(std::string_view(search.bytes).substr(begins[k], end - begins[k]))
                    .find(text) != std::u16string::npos)
            return i;
        at = beginOf(k + 1);  // the title holds no match of its characters
    }
}

const Storage::SearchText& Storage::searchText() const {
    if (!search) {
        auto built = std::make_shared<SearchText>();
        const std::size_t titled = titleStarts->size();
        const std::size_t leading = leadingTitleless ? 1 : 0;
        built->begins.resize(titled);
        built->bytes.reserve(titled * 32);  // mostly enough: titles are short
        for (std::size_t k = 0; k < titled; ++k) {
            built->begins[k] = built->bytes.size();
            built->bytes += titleBytes(k + leading);
            built->bytes += '\r';
        }
        search = std::move(built);
    }
    return *search;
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
