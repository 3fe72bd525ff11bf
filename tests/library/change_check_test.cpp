// How a run tells whether the library still holds what it read or wrote, on every system: by
// the file's identity while it stays the same, and by its bytes once it changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// A library whose times are long past: the check then trusts them while they stay the same,
// and reads the file only once they change.
TEST(ChangeCheck, settledLibraryChangedOutside_seenByItsTimesBytesDecide) {
    struct Case {
        const char* outside;
        bool saved;
    };
    const Case cases[] = {
        {"----------A\r\nb\r\n", false},  // same size, other bytes
        {"----------A\r\na\r\n", true},   // the same bytes saved anew
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const auto path = folder / "lib.txt";
        writeBytes(path, "----------A\r\na\r\n");
        const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
        std::filesystem::last_write_time(path, past);
        LibraryFile file(path, LibraryFile::kLockWait, std::chrono::milliseconds(0));
        EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());
        writeBytes(path, c.outside);
        table.blank(0);
        const Status status = file.rewriteLibrary(table);
        EXPECT_EQ(status.ok(), c.saved) << c.outside;
        EXPECT_EQ(readBytes(path), c.saved ? "\r\n" : c.outside);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"}) << "nothing left beside it";
        if (c.saved) {  // what it wrote is known again: a second deletion goes through too
            ASSERT_TRUE(file.appendEntry(u"N", u"n").ok());
            table.blank(0);
            EXPECT_TRUE(file.rewriteLibrary(table).ok());
        }
    }
}

}  // namespace
}  // namespace quarnel
