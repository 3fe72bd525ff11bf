// The library's bytes stay mapped while the program runs; another program may shorten the
// file meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/library_file.h"
#include "library/mapped_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

TEST(MappedLibrary, fileShortenedOutside_readsGoOnAndTheRewriteIsRefused) {
    // Many pages past the new end, in a small file and in one large enough to be scanned on
    // several cores.
    for (const std::size_t size : {std::size_t{100000}, std::size_t{40} << 20}) {
        SCOPED_TRACE(size);
        test::TempFolder folder;
        const auto path = folder / "lib.txt";
        const std::string content(size, 'c');
        test::writeBytes(path, "----------A\r\n" + content + "\r\n----------B\r\nb\r\n");
        LibraryFile file(path);
        EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());

        std::filesystem::resize_file(path, 10);
        // They read zeros where the file was cut off; what matters is that the run goes on.
        EXPECT_LE(table.contents()[0].size(), content.size() + 2);
        EXPECT_LE(table.titles()[1].size(), content.size());
        table.blank(0);
        const Status status = file.rewriteLibrary(table);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().changedOutside);
        EXPECT_EQ(std::filesystem::file_size(path), 10u);
    }
}

// The check hashes the file a window at a time, letting each go once hashed, and a large one in
// parts on several cores: every byte counts, across the windows' and the parts' edges, and the
// table's own mapping of the file reads on unchanged.
TEST(MappedLibrary, hashOfTheFile_sameAsOfItsBytesAtAnySize) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{5}, std::size_t{4} << 20, (std::size_t{4} << 20) + 1,
          (std::size_t{9} << 20) + 3, (std::size_t{33} << 20) + 7}) {
        SCOPED_TRACE(size);
        test::TempFolder folder;
        const auto path = folder / "lib.txt";
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
        test::writeBytes(path, bytes);
        Bytes held;
        ASSERT_FALSE(native::mapFile(path, held));
        StreamHash expected;
        expected.update(bytes);
        StreamHash mapped;
        native::FileIdentity identity;
        ASSERT_FALSE(native::hashMappedFile(path, mapped, &identity));
        EXPECT_TRUE(mapped == expected);
        EXPECT_EQ(identity.size, size);
        EXPECT_TRUE(held.view() == bytes);
    }
}

}  // namespace
}  // namespace quarnel
