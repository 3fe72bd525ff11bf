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
// `identity`, when given, as readFile() takes it.
Result mapFile(const std::filesystem::path& path, Bytes& out, FileIdentity* identity = nullptr);

// The hash of the whole file, as hashFile() gives it: from a mapping on POSIX (no copy), by
// reading it in blocks on Windows.
Result hashMappedFile(const std::filesystem::path& path, StreamHash& out,
                      FileIdentity* identity = nullptr);

}  // namespace quarnel::native
