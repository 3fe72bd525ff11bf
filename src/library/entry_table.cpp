#include "library/entry_table.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "library/cp936.h"
#include "library/entry_table_storage.h"

namespace quarnel {

using Slot = EntryTableAccess::Slot;
using Storage = EntryTableAccess::Storage;

namespace {

const Slot* slotAt(const Storage* storage, std::size_t i) {
    return storage && i < storage->slots.size() ? &storage->slots[i] : nullptr;
}

}  // namespace

std::u16string_view EntryTable::Titles::operator[](std::size_t i) const {
    const Storage* storage = m_table->m_storage.get();
    const Slot* slot = slotAt(storage, i);
    if (!slot || slot->blanked) return {};
    return {storage->titles.get() + slot->titleOffset, slot->titleLength};
}

std::u16string EntryTable::Contents::operator[](std::size_t i) const {
    const Storage* storage = m_table->m_storage.get();
    const Slot* slot = slotAt(storage, i);
    if (!slot || slot->blanked || slot->contentEnd == slot->titleEnd) return {};
    const std::string_view bytes =
        storage->bytes->view().substr(slot->titleEnd, slot->contentEnd - slot->titleEnd);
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

std::int32_t EntryTable::entryCount() const {
    return m_storage ? m_storage->entryCount : 0;
}

std::size_t EntryTable::slotCount() const {
    return m_storage ? m_storage->slots.size() : 0;
}

void EntryTable::blank(std::size_t i) {
    if (!slotAt(m_storage.get(), i)) return;
    // Copies of a table share their storage until one of them changes.
    if (m_storage.use_count() > 1) m_storage = std::make_shared<Storage>(*m_storage);
    m_storage->slots[i].blanked = true;
}

bool EntryTableAccess::isBlanked(const EntryTable& table, std::size_t i) {
    const Slot* slot = slotAt(table.m_storage.get(), i);
    return slot && slot->blanked;
}

bool EntryTableAccess::contentIsEmpty(const EntryTable& table, std::size_t i) {
    const Slot* slot = slotAt(table.m_storage.get(), i);
    return !slot || slot->blanked || slot->contentEnd == slot->titleEnd;
}

std::size_t EntryTable::findTitle(std::u16string_view text, std::size_t from) const {
    const Storage* storage = m_storage.get();
    if (!storage) return 0;
    // One tight walk over the slots: a search must stay close to a plain loop over the titles.
    const char16_t* const arena = storage->titles.get();
    for (std::size_t i = from; i < storage->slots.size(); ++i) {
        const Slot& slot = storage->slots[i];
        if (slot.blanked || slot.titleLength == 0) continue;
        const std::u16string_view title(arena + slot.titleOffset, slot.titleLength);
        if (text.empty() || title.find(text) != std::u16string_view::npos) return i;
    }
    return storage->slots.size();
}

bool EntryTableAccess::hasTitleLine(const EntryTable& table, std::size_t i) {
    return !(i == 0 && table.m_storage && table.m_storage->leadingTitleless);
}

void EntryTableAccess::load(EntryTable& table, std::shared_ptr<const Bytes> bytes,
                            const std::vector<std::size_t>& titleStarts) {
    auto storage = std::make_shared<Storage>();
    const std::string_view text = bytes->view();
    // Every line of a compacted library ends with CR LF, so an entry's lines run from its
    // title line up to the CR LF before the next title line (or the end).
    const auto lineEndBefore = [&](std::size_t k) {
        return (k < titleStarts.size() ? titleStarts[k] : text.size()) - 2;
    };

    storage->slots.reserve(titleStarts.size() + 2);

    const std::size_t firstTitle = titleStarts.empty() ? text.size() : titleStarts.front();
    if (firstTitle != 0) {  // content before any title line: an entry of its own
        Slot slot;
        slot.contentEnd = lineEndBefore(0);
        storage->slots.push_back(slot);
        storage->leadingTitleless = true;
    }
    // First the slots, then every title decoded into one arena of the exact size needed at
    // most (a title never decodes to more units than it has bytes): one allocation in all.
    std::size_t titleBytes = 0;
    for (std::size_t k = 0; k < titleStarts.size(); ++k) {
        Slot slot;
        slot.lineStart = titleStarts[k];
        const char* title = text.data() + slot.lineStart + TitleMarker.size();
        slot.titleEnd = static_cast<std::size_t>(
            static_cast<const char*>(std::memchr(title, '\r', text.data() + text.size() - title)) -
            text.data());
        slot.contentEnd = lineEndBefore(k + 1);
        titleBytes += slot.titleEnd - slot.lineStart - TitleMarker.size();
        storage->slots.push_back(slot);
    }
    auto titles = std::make_unique_for_overwrite<char16_t[]>(titleBytes);
    char16_t* const arena = titles.get();
    char16_t* next = arena;
    for (Slot& slot : storage->slots) {
        if (slot.titleEnd == slot.lineStart) continue;  // the title-less leading entry
        const std::size_t begin = slot.lineStart + TitleMarker.size();
        slot.titleOffset = static_cast<std::size_t>(next - arena);
        next = cp936::decodeTo(text.substr(begin, slot.titleEnd - begin), next);
        slot.titleLength = static_cast<std::size_t>(next - arena) - slot.titleOffset;
    }
    storage->titles = std::move(titles);

    if (storage->slots.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("too many entries");
    storage->entryCount = static_cast<std::int32_t>(storage->slots.size());
    if (!storage->slots.empty() &&
        storage->slots.back().contentEnd != storage->slots.back().titleEnd) {
        Slot spare;  // the spare slot after a trailing content line
        spare.lineStart = spare.titleEnd = spare.contentEnd = text.size();
        storage->slots.push_back(spare);
    }
    storage->bytes = std::move(bytes);
    table.m_storage = std::move(storage);
}

}  // namespace quarnel
