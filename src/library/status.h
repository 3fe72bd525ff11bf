#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace quarnel {

// What an engine operation was doing when it failed.
enum class Operation {
    Read,     // reading the library file
    Compact,  // writing the compacted library
    Append,   // appending an entry
    Rewrite,  // replacing the library after a deletion
    Encode,   // a character the code page cannot store
    Change,   // replacing the library after an entry was changed in place
};

// Which text an encoding failure is in.
enum class Field { None, Title, Content };

// What a file that is plainly not a library in the code page looks like.
enum class Foreign { None, Utf16, Utf32, Binary };

struct Error {
    Operation operation = Operation::Read;
    std::string path;    // native path of the file involved (UTF-8 on Linux)
    int code = 0;        // errno-style code; 0 when not a system failure
    std::string reason;  // the system's reason (strerror), or a short English reason
    // Encoding failures only:
    Field field = Field::None;
    char32_t character = 0;    // the code point that cannot be stored
    std::size_t position = 0;  // index of that character, counted in code points from 0
    // Set when the library no longer holds what this run last read or wrote.
    bool changedOutside = false;
    // Set when this run can no longer tell what the library holds because an earlier read or
    // write of its own failed (`code` and `reason` are that failure's).
    bool notKnown = false;
    // Set when another copy of the program held the library's write lock throughout.
    bool otherCopyWriting = false;
    // Set when a file could not be made in the library's folder.
    bool inFolder = false;
    // The lock every copy takes before it writes, when that could not be had (then `code` and
    // `reason` are about it, not about the library).
    std::string lockPath;
    // Set when an append failed after its bytes were written and they may have stayed.
    bool mayBeSaved = false;
    // Set when the write is in the file but the system did not confirm it reached the disk.
    bool notDurable = false;
    // Set, with operation Read, when the file is not text in the code page.
    Foreign foreign = Foreign::None;
};

// What opening the library found of an in-place write that an earlier run did not finish.
struct InterruptedWrite {
    bool finished = false;  // its new bytes were put in place, before the library was read
    bool undone = false;    // they could not be: the library holds its old bytes again
    std::string library;    // the library's path (UTF-8 on Linux)
    // Where its bytes were kept when the library held something else and was left as it was.
    std::string keptAside;
};

// Result of an engine operation. The engine never throws and never shows messages.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)) {}  // NOLINT: implicit on purpose

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

  private:
    std::optional<Error> m_error;
};

}  // namespace quarnel
