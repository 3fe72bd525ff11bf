// The round-trip property: for any file F, compact + load + rewrite with nothing deleted +
// compact gives exactly compact(F); deleting entries removes exactly their lines.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The lines of a compacted file grouped into entries: a title line with its content lines,
// or leading content lines on their own.
std::vector<std::string> entriesOf(const std::string& compacted) {
    std::vector<std::string> entries;
    std::size_t pos = 0;
    while (pos < compacted.size()) {
        const std::size_t end = compacted.find("\r\n", pos) + 2;
        const std::string line = compacted.substr(pos, end - pos);
        if (entries.empty() || line.rfind("----------", 0) == 0) entries.emplace_back();
        entries.back() += line;
        pos = end;
    }
    return entries;
}

// Checks the property on `file`, deleting the entries whose index is in `deleted`.
void checkRoundTrip(const std::string& file, const std::set<std::size_t>& deleted = {}) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, file);
    std::string compacted;
    {
        LibraryFile library(path);
        EntryTable table;
        const Status opened = library.openLibrary(table);
        if (file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF")) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(readBytes(path), file) << "a refused file is not written";
            return;
        }
        ASSERT_TRUE(opened.ok());
        compacted = readBytes(path);
        for (std::size_t i : deleted)
            if (i < static_cast<std::size_t>(table.entryCount())) table.blank(i);
        ASSERT_TRUE(library.rewriteLibrary(table).ok());
    }
    LibraryFile next(path);
    EntryTable reread;
    // Bytes that begin like a UTF-16 byte-order mark (never text in the code page) are
    // refused, whether the file began so or its tidied first line does.
    if (compacted.starts_with("\xFF\xFE") || compacted.starts_with("\xFE\xFF")) {
        const Status refused = next.openLibrary(reread);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().foreign, Foreign::None);
        return;
    }
    ASSERT_TRUE(next.openLibrary(reread).ok());

    std::string expected;
    const std::vector<std::string> entries = entriesOf(compacted);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!deleted.count(i)) expected += entries[i];
    ASSERT_EQ(readBytes(path), expected) << "file: " << ::testing::PrintToString(file);
}

TEST(RoundTrip, handMadeFiles_compactFormComesBack) {
    const std::string files[] = {
        "",
        "\r\n\r\n",
        "----------",
        "----------\r\n----------\r\n",
        "x\r\ny\r\n----------A\r\na\r\n",
        "----------A\na\nb",
        "----------A\rb\r\r\n\n\r\n",
        "----------\xD6\xD0\r\n\xAA\xA1\xFE\xFE\x80\xFF\x81\r\n",
        "-----------\r\n---------\r\n ----------\r\n   \r\n",
    };
    for (const std::string& file : files) checkRoundTrip(file);
}

TEST(RoundTrip, fixtureWithMixedLineEndsAndBytes_compactsToExpected) {
    const std::string dir = QUARNEL_TEST_DATA "/library/";
    TempFolder folder;
    writeBytes(folder / "lib.txt", readBytes(dir + "mixed.txt"));
    LibraryFile library(folder / "lib.txt");
    EntryTable table;
    ASSERT_TRUE(library.openLibrary(table).ok());
    EXPECT_EQ(readBytes(folder / "lib.txt"), readBytes(dir + "mixed.compact.txt"));
    checkRoundTrip(readBytes(dir + "mixed.txt"));
    checkRoundTrip(readBytes(dir + "mixed.txt"), {0, 2});
}

TEST(RoundTrip, generatedFiles_compactFormComesBackAndDeletionsRemoveExactlyTheirLines) {
    const std::string pieces[] = {
        "\r\n",        "\r",       "\n",   "\r\n\r\n", "---------",        "----------",
        "-----------", "   ",      "\t",   "abc",      "\xD6\xD0\xCE\xC4",  // 中文
        "\xAA\xA1",    "\xFE\xFE",                                          // user-defined codes
        "\x80",        "\xFF",     "\x81",  // invalid bytes and a lone lead byte
        "\x81\x40",
    };
    std::mt19937 random(12345);
    for (int n = 0; n < 2000; ++n) {
        std::string file;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Title markers mostly at line starts, so that files hold several entries.
            if (random() % 4 == 0) file += "\r\n----------";
            file += pieces[random() % std::size(pieces)];
        }
        std::set<std::size_t> deleted;
        if (n % 2)
            for (std::size_t i = 0; i < 10; ++i)
                if (random() % 3 == 0) deleted.insert(i);
        checkRoundTrip(file, deleted);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace quarnel
