#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Helpers of the fault and bad-input tests: scratch folders, whole-file access, and a
// generated library whose compacted form and rewrite are known without the engine.
namespace faults {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards (even when a test
// made it read-only).
class ScratchFolder {
  public:
    explicit ScratchFolder(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "quarnel-faults-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(std::string_view name) const { return m_path / name; }

    // Every name in the folder, sorted: shows a temporary file left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(m_path))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path m_path;
};

inline void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Memory-backed when the machine has it: a process kill leaves the same traces there as on a
// disk, and the hundreds of rounds stay quick.
inline fs::path fastTemporaryFolder() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// A library of `entries` entries with Chinese titles and contents, in three forms: as a
// user's file would be (empty lines, lone CRs, no final line end), compacted, and as a
// rewrite writes it with every `deleteEvery`-th entry deleted.
struct GeneratedLibrary {
    std::string untidy;
    std::string compacted;
    std::string rewritten;
    std::vector<std::string> titles;  // CP936 bytes, after the ten hyphens
};

inline GeneratedLibrary generateLibrary(std::size_t entries, std::size_t deleteEvery) {
    // 快速排序 and 代码 in CP936; an ASCII line long enough to make the file several MB.
    static constexpr std::string_view kTitle = "\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2";
    static constexpr std::string_view kWord = "\xb4\xfa\xc2\xeb";
    GeneratedLibrary lib;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string title = std::string(kTitle) + std::to_string(i);
        lib.titles.push_back(title);
        const std::vector<std::string> lines = {
            "void sort" + std::to_string(i) + "(int* a, int n) { // " + std::string(kWord),
            "    for (int i = 0; i < n; ++i) a[i] = " + std::string(40, 'x') + ";", "}"};
        const bool deleted = deleteEvery != 0 && i % deleteEvery == 0;
        lib.untidy += "\r\n----------" + title + (i % 7 == 3 ? "\r" : "\r\n");
        lib.compacted += "----------" + title + "\r\n";
        lib.rewritten += deleted ? "\r\n" : "----------" + title + "\r\n\r\n";
        for (const std::string& line : lines) {
            lib.untidy += line + (i % 5 == 1 ? "\r\r\n" : "\r\n");
            lib.compacted += line + "\r\n";
            if (!deleted) lib.rewritten += line + "\r\n";
        }
    }
    lib.untidy.resize(lib.untidy.size() - 2);  // the last line without its end
    return lib;
}

}  // namespace faults
