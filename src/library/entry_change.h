#pragma once

#include <cstddef>
#include <string_view>

#include "library/entry_table.h"
#include "library/library_file.h"
#include "library/status.h"

namespace quarnel {

// The in-place edit of entry i, with the title and content as typed (content lines separated
// by CR LF): text the code page cannot store is refused as appendEntry() refuses it, with
// nothing changed; otherwise the content's blank lines are kept (blank_lines.h), slot i holds
// the entry as the next start will read it, and the library is rewritten once, under the lock
// and change check of every rewrite. When the rewrite fails, slot i holds what it held before
// (unless the error says the new file may yet be completed, mayBeSaved: then it holds what
// the file will), and the error's operation is Operation::Change.
Status changeEntry(LibraryFile& file, EntryTable& table, std::size_t i, std::u16string_view title,
                   std::u16string_view content);

}  // namespace quarnel
