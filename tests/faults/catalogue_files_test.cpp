// Bad-input catalogue, engine rows: names that are not plain file names, things that are not
// ordinary files, and files whose bytes are not what Quarnel writes. Rows already covered by
// tests/library (separators, NUL, hidden, folder, FIFO, socket, dangling symlink, empty and
// LF-only files, 0x80/0xFF bytes, content before the first title) are not repeated here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fault_support.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/library_file.h"
#include "library/library_path.h"

namespace {

using quarnel::test::readBytes;
using quarnel::test::TempFolder;
using quarnel::test::writeBytes;

TEST(BadName, notAPlainFileName_countsAsMissingAndCreatesNothing) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "lib");
    writeBytes(folder / "outside.txt", "----------A\r\n");
    writeBytes(folder / "...txt", "----------A\r\n");  // what ".." + ".txt" would name
    const auto program = folder / "lib";
    const struct {
        const char* row;
        std::u16string name;
    } cases[] = {
        {"dotDot", u".."},
        {"dotDotSlash", u"../outside"},
        {"dotDotBackslash", u"..\\outside"},
        {"300Ascii", std::u16string(300, u'a')},
        {"300Chinese", std::u16string(300, u'字')},
    };
    for (const auto& c : cases) EXPECT_FALSE(quarnel::libraryFileExists(program, c.name)) << c.row;
    EXPECT_TRUE(std::filesystem::is_empty(program));
    EXPECT_EQ(readBytes(folder / "outside.txt"), "----------A\r\n");
}

TEST(BadName, onlySpaces_anOrdinaryNameThatOpensItsFile) {
    TempFolder folder;
    writeBytes(folder / "   .txt", "----------A\r\n");
    EXPECT_TRUE(quarnel::libraryFileExists(folder.path(), u"   "));
    EXPECT_FALSE(quarnel::libraryFileExists(folder.path(), u" "));
}

TEST(BadKind, symlinkLoop_missingAndRefusedWithReason) {
    TempFolder folder;
    std::filesystem::create_symlink(folder / "b.txt", folder / "a.txt");
    std::filesystem::create_symlink(folder / "a.txt", folder / "b.txt");
    EXPECT_FALSE(quarnel::libraryFileExists(folder.path(), u"a"));
    quarnel::LibraryFile file(folder / "a.txt");
    quarnel::EntryTable table;
    const quarnel::Status status = file.openLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ELOOP);
    const quarnel::Status append = file.appendEntry(u"T", u"c");
    ASSERT_FALSE(append.ok());
    EXPECT_EQ(append.error().code, ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "a.txt"));
}

// Files that are not what Quarnel writes: the bytes of every line come back unchanged
// through open and rewrite; only empty lines and line ends are tidied.
struct ContentRow {
    const char* row;
    std::string file;
    std::string compacted;
    std::int32_t entryCount;
    bool firstHasTitleLine;
    std::u16string firstTitle;  // decoded from CP936, whatever the file's own encoding
};

// 快速排序 / 内容 in UTF-8, and the BOM in front.
#define UTF8_TITLE "\xe5\xbf\xab\xe9\x80\x9f\xe6\x8e\x92\xe5\xba\x8f"
#define UTF8_CONTENT "\xe5\x86\x85\xe5\xae\xb9"

const ContentRow kContentRows[] = {
    {"onlyCrs_becomeEmpty", "\r\r\r\r", "", 0, true, u""},
    {"nulBytes_keptAsCharacters", std::string("----------\0A\r\n\0\0\r\n", 18),
     std::string("----------\0A\r\n\0\0\r\n", 18), 1, true, std::u16string(u"\0A", 2)},
    {"utf8WithoutBom_readAsCp936BytesKept", "----------" UTF8_TITLE "\r\n" UTF8_CONTENT "\r\n",
     "----------" UTF8_TITLE "\r\n" UTF8_CONTENT "\r\n", 1, true,
     quarnel::cp936::decode(UTF8_TITLE)},
    // The BOM stands before the hyphens, so the first line is content before any title.
    {"utf8WithBom_firstLineIsContent",
     "\xef\xbb\xbf----------" UTF8_TITLE "\r\n" UTF8_CONTENT "\r\n----------B\r\n",
     "\xef\xbb\xbf----------" UTF8_TITLE "\r\n" UTF8_CONTENT "\r\n----------B\r\n", 2, false, u""},
};

class BadContent : public ::testing::TestWithParam<ContentRow> {};

TEST_P(BadContent, opensAndEveryLineComesBackUnchanged) {
    const ContentRow& c = GetParam();
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, c.file);
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(readBytes(path), c.compacted);
    ASSERT_EQ(table.entryCount(), c.entryCount);
    if (c.entryCount > 0) {
        EXPECT_EQ(quarnel::EntryTableAccess::hasTitleLine(table, 0), c.firstHasTitleLine);
        EXPECT_EQ(table.titles()[0], c.firstTitle);
    }
    // A rewrite with nothing deleted, then the next start: the same bytes again.
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    quarnel::LibraryFile next(path);
    quarnel::EntryTable reread;
    ASSERT_TRUE(next.openLibrary(reread).ok());
    EXPECT_EQ(readBytes(path), c.compacted);
}

INSTANTIATE_TEST_SUITE_P(, BadContent, ::testing::ValuesIn(kContentRows),
                         [](const auto& info) { return std::string(info.param.row); });

TEST(BadContentSize, singleLineOf100Mb_opensAsOneTitleAndGainsItsLineEnd) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    constexpr std::size_t kSize = 100u << 20;
    std::string line = "----------";
    line.reserve(kSize + 2);
    while (line.size() + 6 <= kSize) line += "ab\xd6\xd0xy";  // 中 among ASCII
    writeBytes(path, line);
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    ASSERT_EQ(table.entryCount(), 1);
    EXPECT_EQ(table.titles()[0].size(), (line.size() - 10) / 6 * 5);
    EXPECT_TRUE(quarnel::EntryTableAccess::contentIsEmpty(table, 0));
    line += "\r\n";
    EXPECT_EQ(readBytes(path), line);
}

}  // namespace
