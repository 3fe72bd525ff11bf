#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

// The titles of the first `count` slots of the library at `path`, decoded, read as the open
// reads them from at most the file's first `limit` bytes: what the list shows first, known
// before the whole file is read, so that the window can draw their glyphs once while the
// library opens. Nothing depends on them being right: a file that cannot be read gives none,
// a line cut by the limit is left out.
std::vector<std::u16string> leadingTitles(const std::filesystem::path& path, std::size_t count,
                                          std::size_t limit = std::size_t{1} << 16);

}  // namespace quarnel
