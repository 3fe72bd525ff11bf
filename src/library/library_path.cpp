// libraryPath() and the existence test of the start-up.
#include <string>

#include "library/library_path.h"
#include "library/native_file.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The name in the platform's path encoding. Windows names are UTF-16 code units as typed,
// copied as they are: the standard conversion would refuse a lone surrogate, which a
// Windows file name may hold. Elsewhere the standard conversion to UTF-8 throws on one (it
// has no UTF-8 form); the callers turn that into "no such file".
fs::path::string_type nativeName(std::u16string_view name) {
#ifdef _WIN32
    return fs::path::string_type(name.begin(), name.end());
#else
    return fs::path(name).native();
#endif
}

fs::path composePath(const fs::path& programFolder, std::u16string_view name) {
    fs::path::string_type native = nativeName(name);
    for (const char c : std::string_view(".txt")) native += static_cast<fs::path::value_type>(c);
    // Appended as text, not with operator/, which would let an absolute name replace the
    // folder.
    fs::path path = programFolder;
    path /= fs::path::string_type();
    path += native;
    return path;
}

}  // namespace

fs::path libraryPath(const fs::path& programFolder, std::u16string_view name) {
    try {
        return composePath(programFolder, name);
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
        return native::isOrdinaryFile(composePath(programFolder, name));
    } catch (...) {
        return false;
    }
}

}  // namespace quarnel
