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

#ifdef _WIN32
// A ":" would name an alternate data stream of another file, and CON, NUL, COM1 ... (with
// any extension, any case, trailing spaces or dots ignored) a device, never a library.
bool isWindowsDeviceOrStream(std::u16string_view name) {
    if (name.find(u':') != std::u16string_view::npos) return true;
    std::u16string_view base = name.substr(0, name.find(u'.'));
    while (!base.empty() && (base.back() == u' ' || base.back() == u'.')) base.remove_suffix(1);
    std::u16string upper(base);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    for (const std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (upper == device) return true;
    if (upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) {
        const char16_t n = upper[3];
        return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
    }
    return false;
}
#endif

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
#ifdef _WIN32
        if (isWindowsDeviceOrStream(name)) return false;
#else
        if (name.empty() || name.front() == u'.') return false;  // hidden on Linux
#endif
        return native::isOrdinaryFile(composePath(programFolder, name));
    } catch (...) {
        return false;
    }
}

}  // namespace quarnel
