/*
 * Gives a test a scratch folder that lives as long as its TempFolder object, and moves whole files
 * in and out of it as raw bytes. Paths built with operator/ feed writeBytes, readBytes and statOf,
 * and are valid only until the destructor deletes the folder.
 */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder per test, removed afterwards, and whole-file helpers.
namespace quarnel::test {

class TempFolder {
  public:
    TempFolder() {
        // Separates folders within one process, while the process id separates test programs
        // running side by side: quarnel-test-4242-0, then quarnel-test-4242-1.
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("quarnel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a killed run may have left a folder of this name.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        // Deleting entries needs write permission on the folder, which a test may have taken away.
        // The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    // Every name in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            out.push_back(entry.path().filename().string());
        // Directory iteration has no set order.
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path m_path;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps CR LF and lone LF exactly as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32  // inode and mode bits: POSIX only
inline struct stat statOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}
#endif

}  // namespace quarnel::test
