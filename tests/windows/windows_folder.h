#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"

// A fresh folder per test under the user's temporary folder, and attribute helpers.
namespace quarnel::test {

inline DWORD attributesOf(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

inline bool setAttributes(const std::filesystem::path& path, DWORD attributes) {
    return SetFileAttributesW(path.c_str(), attributes) != 0;
}

// Named in UTF-16, so that Chinese folder names are exercised.
class WindowsFolder : public TempFolder {
  public:
    explicit WindowsFolder(std::wstring_view stem = L"quarnel-test")
        : TempFolder(std::filesystem::temp_directory_path(), stem) {}
    ~WindowsFolder() {
        // A read-only file cannot be deleted until its attribute is cleared.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path(), ignored))
            setAttributes(entry.path(), FILE_ATTRIBUTE_NORMAL);
    }

    std::vector<std::wstring> names() const { return TempFolder::names<std::wstring>(); }
};

}  // namespace quarnel::test
