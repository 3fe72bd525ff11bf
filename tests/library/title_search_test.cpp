// The title search over the library's bytes as they lie in the file, and over the slots
// changed in place: what it finds is what a search of the decoded titles finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/content_search.h"
#include "library/cp936.h"
#include "library/entry_table.h"
#include "library_on_disk.h"

namespace quarnel {
namespace {

// 0 "丄x" (81 41: its second byte an "A"); 1 "啊啊" (B0 A1 B0 A1); 2 "foo A" with "needle" in
// its content only; 3 "ab" then a lone lead byte B0; 4 "needle last".
constexpr std::string_view kLibrary =
    "----------\x81\x41x\r\n"
    "----------\xB0\xA1\xB0\xA1\r\n"
    "----------foo A\r\n    a needle\r\n"
    "----------ab\xB0\r\n"
    "----------needle last\r\n  body\r\n";

class TitleSearch : public ::testing::Test {
  protected:
    void SetUp() override { lib.open(); }
    test::Library lib{kLibrary};
};

TEST_F(TitleSearch, findsTheTextOnlyWhereATitleHoldsItsCharacters) {
    const std::size_t none = lib.table.slotCount();
    const struct {
        std::u16string text;
        std::size_t from;
        std::size_t found;
    } cases[] = {
        {u"\u4E04x", 0, 0},                       // the first entry
        {u"A", 0, 2},                             // not the second byte of 丄
        {cp936::decode("\xA1\xB0"), 0, none},     // a second byte, then a lead byte
        {cp936::decode("\xB0"), 0, 3},            // the lone lead, not the one of 啊
        {u"b" + cp936::decode("\xB0"), 0, 3},     // ending in it, at the title's end
        {u"needle", 0, 4},                        // not in slot 2's content
        {u"last", 4, 4},                          // the last entry, from itself on
        {u"啊", 2, none},                         // from a later slot on
        {u"last\r\n", 0, none},                   // a title never holds its line end
        {u"\U0001F600", 0, none},                 // no code for it: in no title
        {cp936::decode("\xB0") + u"A", 0, none},  // those bytes are one character
        {u"-", 0, none},                          // the marker is not part of a title
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", found " << c.found);
        EXPECT_EQ(lib.table.findTitle(c.text, c.from), c.found);
    }
}

TEST_F(TitleSearch, searchesChangedSlotsInTheirNewTitleAndPassesOverDeletedOnes) {
    const std::size_t none = lib.table.slotCount();
    const auto previous = lib.table.replace(1, {"new needle", "\r\nx"});
    EXPECT_EQ(lib.table.findTitle(u"needle"), 1u);
    EXPECT_EQ(lib.table.findTitle(u"啊"), none);  // its old title is gone
    EXPECT_EQ(lib.table.findTitle(u"needle", 2), 4u);
    lib.table.replace(4, {"\x81\x41", ""});
    EXPECT_EQ(lib.table.findTitle(u"A", 3), none);  // a second byte in the new title too
    lib.table.blank(1);
    EXPECT_EQ(lib.table.findTitle(u"needle"), none);
    lib.table.putBack(4, std::nullopt);
    EXPECT_EQ(lib.table.findTitle(u"needle"), 4u);
    lib.table.blank(4);
    EXPECT_EQ(lib.table.findTitle(u"needle"), none);
    EXPECT_EQ(lib.table.findTitle(u"ab"), 3u);
}

// Thousands of matches of the bytes on second bytes before the one on a character, in a title
// and in a content: the walk over the line goes on from match to match.
TEST(TitleSearchOverBytes, findsTheMatchAfterManyOnSecondBytes) {
    std::string pairs;
    for (int k = 0; k < 5000; ++k) pairs += "\x81\x41";  // 丄: its second byte an "A"
    test::Library lib("----------" + pairs + "\r\n" + pairs + "A\r\n----------" + pairs + "A\r\n");
    lib.open();
    EXPECT_EQ(lib.table.findTitle(u"A"), 1u);
    EXPECT_EQ(findEntry(lib.table, u"A"), 0u);
    EXPECT_EQ(findEntry(lib.table, u"\u4E04A"), 0u);
}

// Random titles and contents of bytes that meet at every kind of character boundary (ASCII,
// second bytes that are ASCII letters, lone lead bytes, escapes), some slots changed or
// deleted: both searches find what a search of the decoded titles and contents finds.
TEST(TitleSearchOverBytes, findsWhatASearchOfTheDecodedTextFinds) {
    std::uint32_t seed = 2027;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    constexpr std::string_view kAlphabet = "aAx \x81\xB0\xA1\x80\xFF";
    const auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k) text += kAlphabet[next(kAlphabet.size())];
        return text;
    };
    std::string bytes = next(2) ? "a leading content line\r\n" : "";
    for (int e = 0; e < 300; ++e) {
        bytes += "----------" + randomText(next(8)) + "\r\n";
        for (std::uint32_t l = next(3); l > 0; --l) bytes += "x" + randomText(next(8)) + "\r\n";
    }
    test::Library lib(bytes);
    lib.open();
    EntryTable& table = lib.table;
    for (int k = 0; k < 20; ++k) {
        const std::size_t i = next(static_cast<std::uint32_t>(table.entryCount()));
        if (k % 2)
            table.replace(i, {randomText(next(6)), "\r\nx" + randomText(next(6))});
        else
            table.blank(i);
    }
    const std::size_t slots = table.slotCount();
    const auto entries = static_cast<std::size_t>(table.entryCount());
    for (int k = 0; k < 400; ++k) {
        std::u16string text = cp936::decode(randomText(1 + next(3)));
        if (k % 2) {  // a piece of a title, to have matches
            const std::u16string title = table.titles()[next(static_cast<std::uint32_t>(entries))];
            if (!title.empty()) {
                const std::size_t at = next(static_cast<std::uint32_t>(title.size()));
                text = title.substr(at, 1 + next(3));
            }
        }
        const std::size_t from = next(static_cast<std::uint32_t>(slots + 1));
        std::size_t title = slots;
        std::size_t entry = slots;
        for (std::size_t i = from; i < entries; ++i) {
            const bool inTitle = table.titles()[i].find(text) != std::u16string::npos;
            const bool inContent = table.contents()[i].find(text) != std::u16string::npos;
            if (title == slots && inTitle) title = i;
            if (entry == slots && (inTitle || inContent)) entry = i;
        }
        SCOPED_TRACE(testing::Message() << "case " << k << ", from " << from);
        EXPECT_EQ(table.findTitle(text, from), title);
        EXPECT_EQ(findEntry(table, text, from), entry);
    }
}

}  // namespace
}  // namespace quarnel
