#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"  // readBytes, writeBytes

// A fresh folder per test under the user's temporary folder, named in UTF-16 so that
// Chinese folder names are exercised, and attribute helpers.
namespace quarnel::test {

inline DWORD attributesOf(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

inline bool setAttributes(const std::filesystem::path& path, DWORD attributes) {
    return SetFileAttributesW(path.c_str(), attributes) != 0;
}

class WindowsFolder {
  public:
    explicit WindowsFolder(std::wstring_view stem = L"quarnel-test") {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 (std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~WindowsFolder() {
        // A read-only file cannot be deleted until its attribute is cleared.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            setAttributes(entry.path(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(m_path, ignored);
    }
    WindowsFolder(const WindowsFolder&) = delete;
    WindowsFolder& operator=(const WindowsFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::wstring_view name) const { return m_path / name; }

    // Every name in the folder, sorted.
    std::vector<std::wstring> names() const {
        std::vector<std::wstring> out;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            out.push_back(entry.path().filename().wstring());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path m_path;
};

}  // namespace quarnel::test
