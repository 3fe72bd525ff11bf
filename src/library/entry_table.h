#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

    // The title search: the first slot from `from` on, the spare slot included, whose title
    // contains `text`. An empty title never matches, not even an empty `text`; an empty `text`
    // matches every other title. slotCount() when nothing matches.
    std::size_t findTitle(std::u16string_view text, std::size_t from = 0) const;

  private:
    friend struct EntryTableAccess;  // the engine's parse and rewrite
    struct Slot;
    struct Storage;
    std::shared_ptr<Storage> m_storage;
};

}  // namespace quarnel
