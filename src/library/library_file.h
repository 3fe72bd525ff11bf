#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "library/entry_table.h"
#include "library/status.h"

namespace quarnel {

namespace native {
class WriteLock;
struct Failure;
}  // namespace native

// One run's access to one library file: remembers what this run last read or wrote and
// the entries it appended, so that a rewrite keeps them.
class LibraryFile {
  public:
    // How long a write waits for another copy of the program to finish its own.
    static constexpr std::chrono::milliseconds kLockWait{5000};

    // How old the file's times must be before they alone show it unchanged: past the
    // coarsest clock of a file system in use (FAT's two seconds), so that no write can share
    // their tick. While they are younger, the bytes are compared too.
    static constexpr std::chrono::milliseconds kSettle{3000};

    explicit LibraryFile(std::filesystem::path path, std::chrono::milliseconds lockWait = kLockWait,
                         std::chrono::milliseconds settle = kSettle);
    ~LibraryFile();
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    const std::filesystem::path& path() const;

    // Opens the library: removes the file's empty lines and ends every line with CR LF,
    // writing (by a safe replace) only when that changes the bytes, then parses the result
    // into `table`. On failure `table` is left as it was. A file that is not text in the
    // code page is refused. When the tidied bytes cannot be written, still opens, from the
    // tidied text in memory, and unsavedTidy() tells why.
    Status openLibrary(EntryTable& table);

    // Why the last openLibrary() could not write the tidied file; empty when it could.
    const std::optional<Error>& unsavedTidy() const;
    // Set when a write of this run (the start's tidy among them) met an in-place write that
    // an earlier run did not finish; take...() hands it over once, to be told.
    const std::optional<InterruptedWrite>& interruptedWrite() const;
    std::optional<InterruptedWrite> takeInterruptedWrite();

    // Adds CR LF, TitleMarker + title CR LF, content CR LF at the end of the file, creating
    // it when missing. Refuses, without touching the file, text the code page cannot store.
    Status appendEntry(std::u16string_view title, std::u16string_view content);

    // Replaces the file with the table's entries (blanked slots as empty lines), followed
    // by the entries appended in this run. A failure leaves the old file as it was.
    Status rewriteLibrary(const EntryTable& table);
    // The file the last rewrite or the open's tidy replaced stays open until this (or the next
    // rewrite, or the end of this object): call it once the user saw the result, so that the
    // system frees the old file's blocks when no one waits for it (on another core where there
    // is one).
    void letGoOfReplaced();

  private:
    struct State;
    // The steps of the writes.
    Status lockFor(Operation operation, native::WriteLock& lock);
    void lose(const native::Failure& failure);
    Status checkBeforeWriting();
    Status writeTable(const EntryTable& table);

    std::unique_ptr<State> m_state;
};

}  // namespace quarnel
