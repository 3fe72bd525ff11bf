// The content search over the library's bytes: titles and contents, character boundaries,
// deleted and changed slots.
#include "library/content_search.h"

#include <gtest/gtest.h>

#include "library_on_disk.h"

namespace quarnel {
namespace {

// 0 X: "丄" (0x81 0x41, its second byte an "A"); 1 Y: "A" after a title "Y"; 2 Z: 0x81 0x81
// then "A" (the pair, then an A of its own); 3 中文: two lines; 4 W: a stored blank line.
constexpr std::string_view kLibrary =
    "----------X\r\n\x81\x41\r\n"
    "----------Y\r\nfoo A\r\n"
    "----------Z\r\n\x81\x81\x41\r\n"
    "----------\xD6\xD0\xCE\xC4\r\nfirst line\r\nsecond line\r\n"
    "----------W\r\nw1\r\n \r\nw2\r\n";

class ContentSearch : public ::testing::Test {
  protected:
    void SetUp() override { lib.open(); }
    std::size_t find(std::u16string_view text, std::size_t from = 0) const {
        return findEntry(lib.table, text, from);
    }
    test::Library lib{kLibrary};
};

TEST_F(ContentSearch, findsTitlesAndContentsOnCharactersOnly) {
    const std::size_t none = lib.table.slotCount();
    const struct {
        const char16_t* text;
        std::size_t from;
        std::size_t found;
    } cases[] = {
        {u"A", 0, 1},       // not the second byte of 丄
        {u"A", 2, 2},       // after the pair 0x81 0x81 the A is a character
        {u"\u4E04", 0, 0},  // 丄 itself
        {u"Y", 0, 1},       // a title
        {u"中文", 0, 3},
        {u"line\r\nsecond", 0, 3},  // across content lines
        {u"Y\r\nfoo", 0, none},     // never across the title and the content
        {u"--", 0, none},           // nor in the title marker
        {u"w1\r\n\r\nw2", 0, 4},    // a blank line as the file stores it
        {u"foo", 2, none},          // from the slot given on
        {u"nothing", 0, none},
        {u"\U0001F600", 0, none},  // no code in the code page
        {u"", 1, 1},               // the title search's answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        EXPECT_EQ(find(c.text, c.from), c.found);
    }
}

TEST_F(ContentSearch, passesOverDeletedSlotsAndSearchesChangedOnesInTheirNewText) {
    lib.table.blank(1);
    EXPECT_EQ(find(u"foo"), lib.table.slotCount());
    EXPECT_EQ(find(u"A"), 2u);

    lib.table.replace(0, {"X", "\r\nnew foo"});
    lib.table.replace(4, {"W", "\r\n\x81\x41"});
    EXPECT_EQ(find(u"foo"), 0u);
    EXPECT_EQ(find(u"w1"), lib.table.slotCount());  // its old text is gone
    EXPECT_EQ(find(u"A", 3), lib.table.slotCount());
    EXPECT_EQ(find(u"\u4E04"), 4u);
}

TEST(StartsCharacter, walksPairsFromTheLastByteThatCannotBeASecondByte) {
    const std::string_view bytes = "a\x81\x41\x81\x81\x41 \xB0\xA1";
    const bool expected[] = {true, true, false, true, false, true, true, true, false};
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(startsCharacter(bytes, at), expected[at]);
    }
}

}  // namespace
}  // namespace quarnel
