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
// and reads the file only once they change. Small and large libraries alike (the hash of a
// large one is taken after the open).
TEST(ChangeCheck, settledLibraryChangedOutside_seenByItsTimesBytesDecide) {
    struct Shape {
        std::size_t contentSize;
        bool inPlace;  // saved over its own bytes, or as editors save: a new file renamed over it
    };
    // A large library saved in place at once after the open: the hash taken after the open may
    // be in doubt, and then the bytes cannot show it unchanged either; not a case to pin down.
    for (const Shape shape :
         {Shape{1, true}, Shape{1, false}, Shape{std::size_t{3} << 20, false}}) {
        const std::size_t contentSize = shape.contentSize;
        const std::string content(contentSize, 'a');
        const std::string library = "----------A\r\n" + content + "\r\n";
        std::string otherBytes = library;
        otherBytes[otherBytes.size() - 3] = 'b';
        struct Case {
            const std::string& outside;
            bool saved;
        };
        const Case cases[] = {
            {otherBytes, false},  // same size, other bytes
            {library, true},      // the same bytes saved anew
        };
        for (const Case& c : cases) {
            TempFolder folder;
            const auto path = folder / "lib.txt";
            writeBytes(path, library);
            const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
            std::filesystem::last_write_time(path, past);
            LibraryFile file(path, LibraryFile::kLockWait, std::chrono::milliseconds(0));
            EntryTable table;
            ASSERT_TRUE(file.openLibrary(table).ok());
            if (shape.inPlace) {
                writeBytes(path, c.outside);
            } else {
                writeBytes(folder / "saved.txt", c.outside);
                std::filesystem::rename(folder / "saved.txt", path);
            }
            table.blank(0);
            const Status status = file.rewriteLibrary(table);
            EXPECT_EQ(status.ok(), c.saved) << contentSize;
            EXPECT_TRUE(readBytes(path) == (c.saved ? "\r\n" : c.outside)) << contentSize;
            EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"})
                << "nothing left beside it";
            if (c.saved) {  // what it wrote is known again: a second deletion goes through too
                ASSERT_TRUE(file.appendEntry(u"N", u"n").ok());
                table.blank(0);
                EXPECT_TRUE(file.rewriteLibrary(table).ok());
            }
        }
    }
}

}  // namespace
}  // namespace quarnel
