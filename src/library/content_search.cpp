/*
 * Searches entries for a text by encoding it once and looking for its bytes in the table's
 * storage.
 */
#include "library/content_search.h"

#include <string>
#include <utility>

#include "library/blank_lines.h"
#include "library/entry_table_storage.h"

namespace quarnel {

std::size_t findEntry(const EntryTable& table, std::u16string_view text, std::size_t from) {
    const std::size_t slots = table.slotCount();
    const auto entries = static_cast<std::size_t>(table.entryCount());
    // Decided before the storage and range checks, so findTitle alone judges `from` here.
    if (text.empty()) return table.findTitle(text, from);
    const EntryTableAccess::Storage* storage = EntryTableAccess::storage(table);
    std::string encoded;
    // Text the code page cannot store is in no entry.
    if (!storage || from >= entries || !encodeForSearch(text, encoded)) return slots;
    const std::size_t found =
        storage->find(CharacterNeedle(blank_lines::keep(encoded)), from, true);
    // A result at or past entryCount() is a miss and becomes slotCount().
    return found < entries ? found : slots;
}

}  // namespace quarnel
