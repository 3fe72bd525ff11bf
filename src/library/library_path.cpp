// libraryPath() and the existence test of the start-up.
#include <optional>
#include <string>

#include "library/library_file.h"
#include "library/native_file.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The name in the platform's path encoding; nothing when it cannot be one (a lone
// surrogate has no UTF-8 form). Done by hand: std::filesystem's conversions throw.
std::optional<fs::path::string_type> nativeName(std::u16string_view name) {
#ifdef _WIN32
    return fs::path::string_type(name.begin(), name.end());
#else
    std::string out;
    out.reserve(name.size() * 3);
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
#endif
}

std::optional<fs::path> composePath(const fs::path& programFolder, std::u16string_view name) {
    std::optional<fs::path::string_type> native = nativeName(name);
    if (!native) return std::nullopt;
    for (const char c : std::string_view(".txt")) *native += static_cast<fs::path::value_type>(c);
    // Appended as text, not with operator/, which would let an absolute name replace the
    // folder.
    fs::path path = programFolder;
    path /= fs::path::string_type();
    path += *native;
    return path;
}

}  // namespace

fs::path libraryPath(const fs::path& programFolder, std::u16string_view name) {
    try {
        return composePath(programFolder, name).value_or(fs::path());
    } catch (...) {
        return {};  // a path no operation can open; every later step reports that
    }
}

bool libraryFileExists(const fs::path& programFolder, std::u16string_view name) {
    try {
        // A file name, never a path.
        if (name.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string_view::npos)
            return false;
#ifndef _WIN32
        if (name.empty() || name.front() == u'.') return false;  // hidden on Linux
#endif
        const std::optional<fs::path> path = composePath(programFolder, name);
        return path && native::isOrdinaryFile(*path);
    } catch (...) {
        return false;
    }
}

}  // namespace quarnel
