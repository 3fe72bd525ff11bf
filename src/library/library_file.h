#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "library/entry_table.h"
#include "library/status.h"

namespace quarnel {

// One run's access to one library file: remembers what this run last read or wrote and
// the entries it appended, so that a rewrite keeps them.
class LibraryFile {
  public:
    explicit LibraryFile(std::filesystem::path path);
    ~LibraryFile();
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    const std::filesystem::path& path() const;

    // Opens the library: removes the file's empty lines and ends every line with CR LF,
    // writing (by a safe replace) only when that changes the bytes, then parses the result
    // into `table`. On failure `table` is left as it was.
    Status openLibrary(EntryTable& table);

    // Adds CR LF, TitleMarker + title CR LF, content CR LF at the end of the file, creating
    // it when missing. Refuses, without touching the file, text the code page cannot store.
    Status appendEntry(std::u16string_view title, std::u16string_view content);

    // Replaces the file with the table's entries (blanked slots as empty lines), followed
    // by the entries appended in this run. A failure leaves the old file as it was.
    Status rewriteLibrary(const EntryTable& table);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace quarnel
