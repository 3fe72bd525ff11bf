// The block scan that checks compactness and finds the title lines, and the title search
// over undecoded bytes, at every position of the 64-byte blocks they work in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/compaction.h"
#include "library/cp936.h"
#include "library/entry_table.h"
#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

// The plain definition: every line non-empty and ended by CR LF, title lines start with ten
// hyphens.
bool referenceIsCompact(std::string_view bytes, TitleStarts& titles) {
    titles.clear();
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t cr = bytes.find('\r', p);
        if (cr == std::string_view::npos || cr == p || cr + 1 == bytes.size() ||
            bytes[cr + 1] != '\n')
            return false;
        if (bytes.substr(p, 10) == TitleMarker) titles.push_back(p);
        p = cr + 2;
    }
    return true;
}

// Each shape is moved across block boundaries by a content line in front of it that grows one
// byte at a time.
TEST(CompactScan, everyShapeAtEveryOffset_sameAnswerAsThePlainDefinition) {
    const std::string shapes[] = {
        "----------T\r\nc\r\n",         // compact
        "----------\r\n---------\r\n",  // ten hyphens, then nine (content)
        "----------T\r\n\r\nc\r\n",     // an empty line
        "----------T\rc\r\n",           // a lone CR
        "----------T\r\nc\n\r\n",       // an LF alone is a character
        "----------T\r\nc",             // no final line end
        "----------T\r\nc\r",           // a final lone CR
        "c\r\n----------\xB0\r\n",      // a title whose last byte is a lead byte
        " ----------\r\n-----------\r\n",
    };
    for (const std::string& shape : shapes)
        for (std::size_t pad = 1; pad < 140; ++pad) {
            const std::string bytes = std::string(pad, 'x') + "\r\n" + shape;
            TitleStarts expected;
            TitleStarts found;
            const bool compact = referenceIsCompact(bytes, expected);
            StreamHash hash;
            ASSERT_EQ(isCompact(bytes, found, &hash), compact) << pad << " " << shape;
            if (!compact) continue;
            EXPECT_EQ(found, expected) << pad << " " << shape;
            StreamHash whole;
            whole.update(bytes);
            EXPECT_TRUE(hash == whole);
        }
    TitleStarts titles;
    EXPECT_TRUE(isCompact("", titles));
    EXPECT_FALSE(isCompact("\r\n", titles));  // an empty first line
    EXPECT_FALSE(isCompact(std::string(200, '-'), titles));
}

struct Opened {
    test::TempFolder folder;
    LibraryFile file{folder / "lib.txt"};
    EntryTable table;
    explicit Opened(const std::string& bytes) {
        test::writeBytes(folder / "lib.txt", bytes);
        EXPECT_TRUE(file.openLibrary(table).ok());
    }
};

// The search looks for the text's bytes and then decodes the title they fall in, so bytes
// that match across a character boundary, or outside a title, must not count.
TEST(EntryTable, findTitle_matchesCharactersNotBytes) {
    // 啊 B0A1, 埃 B0A3; "\xA1\xB0" spans two characters of 啊啊; A1 alone is an escape.
    Opened lib(
        "----------\xB0\xA1\xB0\xA1x\r\n"  // 0: 啊啊x
        "\xB0\xA3 in the content\r\n"      //    埃 only in a content line
        "----------ab\xB0\r\n"             // 1: ab, then a lone lead byte
        "----------\xB0\xA3\r\n"           // 2: 埃
        "----------\xA1\r\n");             // 3: the escape of A1
    const EntryTable& t = lib.table;
    const struct {
        std::u16string text;
        std::size_t slot;
    } cases[] = {
        {u"啊啊", 0},
        {u"啊x", 0},
        {u"埃", 2},  // not the content line of slot 0
        {cp936::decode("\xA1\xB0"), t.slotCount()},
        {cp936::decode("\xA1"), 3},  // the escape, not the trail byte of 啊
        {u"b" + cp936::decode("\xB0"), 1},
        {u"x\r\n", t.slotCount()},  // a title never holds its line end
        {u"😀", t.slotCount()},      // no code for it: in no title
        {u"-", t.slotCount()},      // the marker is not part of the title
    };
    for (const auto& c : cases) EXPECT_EQ(t.findTitle(c.text), c.slot) << c.slot;
}

// A title decodes when it is asked for, from the bytes the file holds.
TEST(EntryTable, titlesAndContents_decodedFromTheFile) {
    const std::string title = "\xB4\xF2\xBF\xAA\x80\xFF\x81";  // 打开, 0x80, 0xFF, a lone lead
    Opened lib("----------" + title + "\r\nline\r\n----------B\r\n");
    EXPECT_EQ(lib.table.titles()[0], cp936::decode(title));
    EXPECT_EQ(lib.table.contents()[0], u"\r\nline");
    EXPECT_EQ(lib.table.titles()[1], u"B");
    EXPECT_EQ(lib.table.contents()[1], u"");
    EXPECT_EQ(lib.table.titles()[2], u"");  // past the last slot
}

}  // namespace
}  // namespace quarnel
