/*
 * Replaces one entry's bytes in the table, then writes the library from that table. Both texts are
 * encoded first, so a refused character returns before the table is touched. A failed rewrite
 * undoes the replacement unless the new file may still take effect.
 */
#include "library/entry_change.h"

#include <optional>
#include <string>

#include "library/blank_lines.h"
#include "library/cp936.h"

namespace quarnel {

namespace {

std::optional<Error> encodeTyped(const LibraryFile& file, std::u16string_view text, Field field,
                                 std::string& out) {
    const auto bad = cp936::encodeAppend(text, out, cp936::Escapes::Refuse);
    if (!bad) return std::nullopt;
    Error error;
    error.operation = Operation::Encode;
    const std::u8string path = file.path().u8string();
    error.path.assign(path.begin(), path.end());
    error.reason = "the code page cannot store this character";
    error.field = field;
    error.character = bad->character;
    // Counts code points, not UTF-16 units: after one surrogate pair, the unit at index 2 has
    // position 1.
    error.position = bad->position;
    return error;
}

}  // namespace

Status changeEntry(LibraryFile& file, EntryTable& table, std::size_t i, std::u16string_view title,
                   std::u16string_view content) {
    EntryTable::EntryBytes entry;
    if (auto error = encodeTyped(file, title, Field::Title, entry.title)) return *error;
    std::string typed;
    if (auto error = encodeTyped(file, content, Field::Content, typed)) return *error;
    entry.content = blank_lines::asRead(blank_lines::keep(typed));

    // For a valid i, nullopt means the slot had no earlier replacement; putBack then erases the
    // new one, so the slot reads from the loaded bytes again.
    std::optional<EntryTable::EntryBytes> previous = table.replace(i, std::move(entry));
    Status rewritten = file.rewriteLibrary(table);
    if (rewritten) return rewritten;
    Error error = rewritten.error();
    if (!error.mayBeSaved) table.putBack(i, std::move(previous));
    error.operation = Operation::Change;
    return error;
}

}  // namespace quarnel
