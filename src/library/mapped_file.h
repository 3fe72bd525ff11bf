#pragma once

#include <filesystem>

#include "library/bytes.h"
#include "library/native_file.h"

namespace quarnel::native {

// The whole of an ordinary file, read-only, for as long as `out` (or a copy of its keeper)
// lives; a FIFO or device is refused without blocking. POSIX maps the file: no copy, and the
// pages count once however many use them. Windows reads it into memory instead: there a
// mapped file can be neither replaced nor shortened, which would lock out this program's own
// safe replace and other programs' saves.
Result mapFile(const std::filesystem::path& path, Bytes& out);

}  // namespace quarnel::native
