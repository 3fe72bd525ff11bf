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
    // Set when another copy of the program held the library's write lock throughout.
    bool otherCopyWriting = false;
    // Set when a file could not be made in the library's folder.
    bool inFolder = false;
    // Set when an append failed after its bytes were written and they may have stayed.
    bool mayBeSaved = false;
    // Set, with operation Read, when the file is not text in the code page.
    Foreign foreign = Foreign::None;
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
