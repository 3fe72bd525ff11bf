#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

// The first `count` titles of the library at `path`, decoded, from at most its first
// `limit` bytes: what the list shows first, known before the whole file is read, so that the
// window can draw their glyphs once while the library opens. Nothing depends on them being
// right: a file that cannot be read gives none, a title cut by the limit is left out.
std::vector<std::u16string> leadingTitles(const std::filesystem::path& path, std::size_t count,
                                          std::size_t limit = std::size_t{1} << 16);

}  // namespace quarnel
