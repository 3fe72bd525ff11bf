// libraryPath(), the start-up's existence test and the titles read ahead of the open.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/entry_table.h"
#include "library/leading_titles.h"
#include "library/library_file.h"
#include "library/library_path.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

using test::TempFolder;
using test::writeBytes;

// The typed name goes in unchanged between the folder and .txt: its spaces stay, and a name that
// already ends in .txt gets a second one.
TEST(LibraryPath, nameAsTyped_folderSeparatorNameTxt) {
    const std::filesystem::path folder = "/opt/quarnel";
    EXPECT_EQ(libraryPath(folder, u"代码记录文档").string(), "/opt/quarnel/代码记录文档.txt");
    EXPECT_EQ(libraryPath(folder, u" a.txt ").string(), "/opt/quarnel/ a.txt .txt");
    // The double slash shows a plain text join. The path operator / would drop the folder when its
    // right side is absolute, giving /etc/passwd.txt.
    EXPECT_EQ(libraryPath(folder, u"/etc/passwd").string(), "/opt/quarnel//etc/passwd.txt");
    // 0xD800 is half of a surrogate pair with no partner, so the name has no valid conversion and
    // the result is an empty path.
    EXPECT_EQ(libraryPath(folder, std::u16string{u'x', char16_t{0xD800}}).string(),
              "");  // cannot name a file
}

// Each kind of directory entry gets a .txt name, so a false result comes from the kind of file or
// the form of the name, not from a missing file. Links count by their target: link is accepted,
// dangling is not.
TEST(LibraryFileExists, onlyAnOrdinaryVisibleFileCounts) {
    TempFolder folder;
    writeBytes(folder / "lib.txt", "x");
    writeBytes(folder / ".hidden.txt", "x");
    std::filesystem::create_directory(folder / "dir.txt");
    ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "lib.txt", folder / "link.txt");
    std::filesystem::create_symlink(folder / "none.txt", folder / "dangling.txt");
    std::filesystem::create_directory(folder / "sub");
    writeBytes(folder / "sub" / "inner.txt", "x");
    writeBytes(folder / "back\\slash.txt", "x");  // a legal Linux name, still refused

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "sock.txt").string();
    // sun_path is a short fixed array. The strict comparison leaves room for the final NUL, which
    // the zeroed address already holds because copy() writes none.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates sock.txt in the folder; socket() alone makes no file.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Names are given without their extension, so "lib.txt" asks for lib.txt.txt, which is not
    // there. The explicit length 5 keeps the NUL and the x; without it the string would stop at
    // the NUL and become "lib", which exists.
    const struct {
        std::u16string name;
        bool exists;
    } cases[] = {
        {u"lib", true},
        {u"link", true},
        {u"missing", false},
        {u".hidden", false},
        {u"dir", false},
        {u"fifo", false},
        {u"dangling", false},
        {u"sock", false},
        {u"sub/inner", false},
        {u"back\\slash", false},
        {std::u16string(u"lib\0x", 5), false},
        {u"lib.txt", false},
        {u"", false},
        {std::u16string{u'l', char16_t{0xDC00}}, false},
    };
    // The loop must bind by reference: the message gets the case's index from the element's
    // address within the array.
    for (const auto& c : cases)
        EXPECT_EQ(libraryFileExists(folder.path(), c.name), c.exists) << "case " << &c - cases;
    ::close(sock);
}

// 快速排序 and 二分查找 in code page 936.
constexpr std::string_view sortTitle = "\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2";
constexpr std::string_view searchTitle = "\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2";

// Read by the open's own parse: every line end, a leading entry without a title line (its
// slot shows no title), an empty title, a line that begins with an LF.
TEST(LeadingTitles, firstTitlesOfTheFile_asTheOpenReadsThem_wholeLinesOnly) {
    // The lone CR ends the second title's line. The LF before ----------x stays at the head of
    // that line, so the dashes do not start it and x is not among the expected titles.
    const std::string untidy = "before\r\n\r\n----------" + std::string(sortTitle) +
                               "\r\nvoid sort();\r\n\r\n----------" + std::string(searchTitle) +
                               "\r----------\r\n\n----------x\r\n----------last\r\n";
    // The limit counts bytes. Leaving off the last two cuts the CR LF after "last", so that title
    // is dropped; 5 bytes end inside "before", so there is no whole line at all.
    const struct {
        const char* scenario;
        std::size_t count;
        std::size_t limit;
        std::vector<std::u16string> titles;
    } cases[] = {
        {"every slot", 9, 1000, {u"", u"快速排序", u"二分查找", u"", u"last"}},
        {"as many as asked", 3, 1000, {u"", u"快速排序", u"二分查找"}},
        {"a line cut by the limit left out",
         9,
         untidy.size() - 2,
         {u"", u"快速排序", u"二分查找", u""}},
        {"no whole line within the limit", 9, 5, {}},
    };
    TempFolder folder;
    writeBytes(folder / "lib.txt", untidy);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        EXPECT_EQ(leadingTitles(folder / "lib.txt", c.count, c.limit), c.titles);
    }
    // The same as the open's table.
    writeBytes(folder / "opened.txt", untidy);
    // Opening tidies a file in place, so it gets its own copy and lib.txt keeps the untidy bytes
    // for the comparison.
    LibraryFile file(folder / "opened.txt");
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    std::vector<std::u16string> opened;
    for (std::int32_t i = 0; i < table.entryCount(); ++i) opened.push_back(table.titles()[i]);
    EXPECT_EQ(leadingTitles(folder / "lib.txt", 9, 1000), opened);
}

// A blocking open of a FIFO for reading waits for a writer, and none ever comes here, so a
// regression would hang the test instead of failing it.
TEST(LeadingTitles, unreadableOrSpecialFile_givesNoneWithoutWaiting) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
    EXPECT_TRUE(leadingTitles(folder / "fifo.txt", 5).empty());
    EXPECT_TRUE(leadingTitles(folder / "missing.txt", 5).empty());
    std::filesystem::create_directory(folder / "dir.txt");
    EXPECT_TRUE(leadingTitles(folder / "dir.txt", 5).empty());
}

}  // namespace
}  // namespace quarnel
