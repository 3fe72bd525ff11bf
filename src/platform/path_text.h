#pragma once

#include <QString>
#include <filesystem>

namespace platform {

// A path as text for Qt, never throwing: on Linux a name that is not valid UTF-8 shows its
// bad bytes as replacement characters (std::filesystem's own conversion would throw).
QString pathText(const std::filesystem::path& path);

}  // namespace platform
