#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/title_rule.h"

namespace quarnel {

// The entries read at start-up. Slot i holds entry i of the file. A deleted slot keeps
// its index with an empty title and content; nothing adds or removes slots after loading.
//
// Backed by the library's bytes (one mapping or buffer) and where its title lines start, so
// that a library of a million entries costs a few allocations instead of millions. Titles and
// contents are decoded on demand: only the rows on the screen and the one content shown are
// ever needed at a time.
class EntryTable {
  public:
    class Titles {
      public:
        std::u16string operator[](std::size_t i) const;
        // The first `units` code units of title i, or all of it when shorter: all a row can
        // show, without decoding a title of megabytes whole.
        std::u16string start(std::size_t i, std::size_t units) const;

      private:
        friend class EntryTable;
        explicit Titles(const EntryTable& table) : m_table(&table) {}
        const EntryTable* m_table;
    };

    class Contents {
      public:
        // CR LF before each content line; empty for an entry without content lines.
        std::u16string operator[](std::size_t i) const;

      private:
        friend class EntryTable;
        explicit Contents(const EntryTable& table) : m_table(&table) {}
        const EntryTable* m_table;
    };

    Titles titles() const { return Titles(*this); }
    Contents contents() const { return Contents(*this); }

    // Slots 0 .. entryCount() - 1 are entries. After a trailing content line there is one
    // spare slot more (empty title and content, never shown); an empty library has no slots.
    std::int32_t entryCount() const;
    std::size_t slotCount() const;

    // What the delete command does to a slot: title and content become empty, and the
    // rewrite writes the slot as deleted.
    void blank(std::size_t i);

    // An entry as the file holds it: the title's code-page bytes after TitleMarker, and the
    // content's ("CR LF L1 ... CR LF Ln", or empty).
    struct EntryBytes {
        std::string title;
        std::string content;
    };
    // The in-place edit: slot i (below entryCount()) holds `entry` from now on, and the
    // rewrite writes it there. Returns what replace() last put there (nothing: the slot's own
    // lines), for putBack().
    std::optional<EntryBytes> replace(std::size_t i, EntryBytes entry);
    // Undoes replace(i, ...) with what it returned.
    void putBack(std::size_t i, std::optional<EntryBytes> previous);

    // The title search: the first slot from `from` on, the spare slot included, whose title
    // contains `text`. An empty title never matches, not even an empty `text`; an empty `text`
    // matches every other title. slotCount() when nothing matches.
    std::size_t findTitle(std::u16string_view text, std::size_t from = 0) const;

  private:
    friend struct EntryTableAccess;  // the engine's parse and rewrite
    struct Slot;
    struct Storage;
    // Copies of a table share their storage until one of them changes.
    Storage& ownStorage();
    std::shared_ptr<Storage> m_storage;
};

}  // namespace quarnel
