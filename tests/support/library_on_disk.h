#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "library/entry_table.h"
#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel::test {

// A library file in a fresh folder, opened the way start-up opens it.
struct Library {
    TempFolder folder;
    std::filesystem::path path = folder / "lib.txt";
    LibraryFile file{path};
    EntryTable table;

    explicit Library(std::string_view bytes) { writeBytes(path, bytes); }

    void open() { ASSERT_TRUE(file.openLibrary(table).ok()); }
    std::string bytes() const { return readBytes(path); }
};

}  // namespace quarnel::test
