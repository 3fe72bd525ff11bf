// A library named in Chinese, in a folder named in Chinese: found, appended to, compacted,
// rewritten and read back byte for byte. Names go to Windows as UTF-16, so they are not
// bound to the code page of the file's contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/library_file.h"
#include "library/library_path.h"
#include "windows_folder.h"

namespace quarnel {
namespace {

using test::readBytes;
using test::WindowsFolder;

// 标题一, 内容一, 第二行, 标题二, 内容二 in CP936.
const std::string kTitle1 = "\xB1\xEA\xCC\xE2\xD2\xBB";
const std::string kContent1 = "\xC4\xDA\xC8\xDD\xD2\xBB";
const std::string kLine2 = "\xB5\xDA\xB6\xFE\xD0\xD0";
const std::string kTitle2 = "\xB1\xEA\xCC\xE2\xB6\xFE";
const std::string kContent2 = "\xC4\xDA\xC8\xDD\xB6\xFE";

class ChineseNames : public ::testing::TestWithParam<std::u16string> {};

TEST_P(ChineseNames, chineseFolderAndName_foundAppendedRewrittenByteExact) {
    const std::u16string& name = GetParam();
    WindowsFolder folder(L"代码库");
    const std::filesystem::path path = libraryPath(folder.path(), name);
    const std::wstring fileName = std::wstring(name.begin(), name.end()) + L".txt";
    ASSERT_EQ(path, folder / fileName);
    EXPECT_FALSE(libraryFileExists(folder.path(), name));

    {
        LibraryFile file(path);  // the new-entry window's appends create the file
        ASSERT_TRUE(file.appendEntry(u"标题一", u"内容一\r\n第二行").ok());
        ASSERT_TRUE(file.appendEntry(u"标题二", u"内容二").ok());
    }
    EXPECT_TRUE(libraryFileExists(folder.path(), name));
    EXPECT_EQ(folder.names(), std::vector<std::wstring>{fileName});
    EXPECT_EQ(readBytes(path), "\r\n----------" + kTitle1 + "\r\n" + kContent1 + "\r\n" + kLine2 +
                                   "\r\n\r\n----------" + kTitle2 + "\r\n" + kContent2 + "\r\n");

    LibraryFile file(path);  // the next start
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    const std::string compacted = "----------" + kTitle1 + "\r\n" + kContent1 + "\r\n" + kLine2 +
                                  "\r\n----------" + kTitle2 + "\r\n" + kContent2 + "\r\n";
    EXPECT_EQ(readBytes(path), compacted);
    ASSERT_EQ(table.entryCount(), 2);
    EXPECT_EQ(table.titles()[0], u"标题一");
    EXPECT_EQ(table.titles()[1], u"标题二");

    table.blank(0);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    EXPECT_EQ(readBytes(path), "\r\n----------" + kTitle2 + "\r\n\r\n" + kContent2 + "\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::wstring>{fileName});
    EXPECT_TRUE(libraryFileExists(folder.path(), name));
}

// The default name; one with traditional characters, also in CP936; ones outside it.
INSTANTIATE_TEST_SUITE_P(Names, ChineseNames,
                         ::testing::Values(u"代码记录文档", u"繁體 筆記.v2", u"한국어", u"𠀀😀"));

// A failure names the file in UTF-8, as the message box shows it.
TEST(ChineseNamesError, missingLibrary_errorPathInUtf8) {
    WindowsFolder folder(L"代码库");
    LibraryFile file(libraryPath(folder.path(), u"代码记录文档"));
    EntryTable table;
    const Status status = file.openLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Read);
    EXPECT_EQ(status.error().code, ENOENT);
    const std::u8string tail = u8"代码库";
    const std::u8string file8 = u8"\\代码记录文档.txt";
    const std::string& shown = status.error().path;
    EXPECT_NE(shown.find(std::string(tail.begin(), tail.end())), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(std::string(file8.begin(), file8.end()))) << shown;
}

}  // namespace
}  // namespace quarnel
