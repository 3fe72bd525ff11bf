#pragma once

#include <filesystem>
#include <string_view>

namespace quarnel {

// The program's folder, the platform's separator, the name exactly as typed, ".txt".
// Empty when the name has no form in the platform's file names (a lone surrogate).
std::filesystem::path libraryPath(const std::filesystem::path& programFolder,
                                  std::u16string_view name);

// True only for an ordinary, non-hidden file, or a symlink to one. A folder, FIFO, socket,
// device or hidden file counts as missing, and so does a name holding "/", "\" or a NUL
// (the name is a file name, never a path).
bool libraryFileExists(const std::filesystem::path& programFolder, std::u16string_view name);

}  // namespace quarnel
