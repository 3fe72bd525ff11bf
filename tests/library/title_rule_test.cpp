// The engine built with a title marker of five hyphens (QUARNEL_TITLE_MARKER): every block
// scan, every room for title starts and the parse follow the marker's one definition. Real
// files, opened as the program opens them (mapped, scanned, compacted and written back,
// parsed), give exactly the titles of the marker's lines, also where title lines are as short
// as five hyphens allow: more of them than rooms sized for ten would hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/entry_table.h"
#include "library/kernels.h"
#include "library/leading_titles.h"
#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

static_assert(TitleMarker == "-----");

using test::TempFolder;

std::vector<std::u16string> allTitles(const EntryTable& table) {
    std::vector<std::u16string> titles;
    for (std::int32_t i = 0; i < table.entryCount(); ++i) titles.push_back(table.titles()[i]);
    return titles;
}

struct Case {
    const char* scenario;
    std::string bytes;
    std::vector<std::u16string> titles;
    std::string tidied;  // the file after the open
};

// `count` title lines, each the marker, a lone CR or CR LF, and a title of 0 or 1 letters.
Case shortest(const char* scenario, std::size_t count, const char* lineEnd, bool lettered) {
    Case c{scenario, {}, {}, {}};
    for (std::size_t k = 0; k < count; ++k) {
        std::string title;
        if (lettered && k % 3 != 0) title = std::string(1, static_cast<char>('a' + k % 26));
        c.bytes += "-----" + title + lineEnd;
        c.tidied += "-----" + title + "\r\n";
        c.titles.emplace_back(title.begin(), title.end());
    }
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"compact: marker lines, longer runs of hyphens, shorter ones, one after a space",
         "-----A\r\nc1\r\n-----\r\n------B\r\n----x\r\n ------y\r\n----------ten\r\n",
         {u"A", u"", u"-B", u"-----ten"},
         "-----A\r\nc1\r\n-----\r\n------B\r\n----x\r\n ------y\r\n----------ten\r\n"},
        {"untidy: empty lines, lone CRs, no final line end",
         "\r\n-----A\r\rc\r\n\r\n-----B",
         {u"A", u"B"},
         "-----A\r\nc\r\n-----B\r\n"},
        {"content before the first title line",
         "----\r\n-----T\r\n",
         {u"", u"T"},
         "----\r\n-----T\r\n"},
    };
    all.push_back(shortest("compact, only shortest title lines, across many blocks and chunks",
                           70000, "\r\n", true));
    all.push_back(shortest("compact, shortest title lines past the size scanned on several cores",
                           1300000, "\r\n", false));
    all.push_back(shortest("untidy, title lines ended by lone CRs", 70000, "\r", true));
    // Lone CRs before runs of hyphens: the scan meets a start-like byte after every CR.
    Case dense{"lone CRs before runs of hyphens", {}, {}, {}};
    for (int k = 0; k < 40000; ++k) {
        dense.bytes += "\r\r------";
        dense.titles.push_back(u"-");
        dense.tidied += "------\r\n";
    }
    dense.bytes += "\r\n";
    all.push_back(dense);
    return all;
}

TEST(TitleRule, fiveHyphenMarker_realFilesGiveExactlyTheirTitles) {
    std::printf("kernels of this run: %s\n", kernels().name);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const auto path = folder / "lib.txt";
        ASSERT_TRUE(test::writeBytes(path, c.bytes));
        LibraryFile file(path);
        EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());
        ASSERT_EQ(allTitles(table), c.titles);
        EXPECT_TRUE(test::readBytes(path) == c.tidied);
        if (c.titles.size() < 100) {
            EXPECT_EQ(leadingTitles(path, 99), c.titles);
        }
    }
}

TEST(TitleRule, fiveHyphenMarker_appendWritesItAndTheNextOpenReadsIt) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    ASSERT_TRUE(test::writeBytes(path, "-----A\r\na\r\n"));
    {
        LibraryFile file(path);
        EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());
        ASSERT_TRUE(file.appendEntry(u"B", u"b").ok());
    }
    EXPECT_EQ(test::readBytes(path), "-----A\r\na\r\n\r\n-----B\r\nb\r\n");
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(allTitles(table), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(table.contents()[1], u"\r\nb");
}

}  // namespace
}  // namespace quarnel
