// The in-place edit: one rewrite with the entry at its place, the table true to the file, and
// nothing changed when the text cannot be stored or the rewrite is refused.
#include "library/entry_change.h"

#include <gtest/gtest.h>

#include "library_on_disk.h"

namespace quarnel {
namespace {

using test::Library;

// Three entries, the last with no content. No title has an empty line after it, so the expected
// bytes below also show what a rewrite does to the entries it was not asked to change.
constexpr std::string_view kLibrary = "----------A\r\na1\r\n----------B\r\nb1\r\n----------C\r\n";

// Every entry's title and content.
std::vector<std::pair<std::u16string, std::u16string>> slots(const EntryTable& table) {
    std::vector<std::pair<std::u16string, std::u16string>> all;
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.entryCount()); ++i)
        all.emplace_back(table.titles()[i], table.contents()[i]);
    return all;
}

TEST(ChangeEntry, rewritesTheEntryAtItsPlaceAndTheTableReadsAsTheNextStart) {
    const struct {
        std::size_t slot;
        std::u16string title, content;
        // The whole file, because the other entries gain an empty line after their titles too. In
        // the first case the empty line inside the content becomes a line of one space and the
        // final line end adds no line; in the second, the content's leading CR LF serves as the
        // empty line after the title and is not doubled.
        std::string bytes;  // of the file after the change
        std::u16string contentAfter;
    } cases[] = {
        {1, u"B2", u"x\r\n\r\ny\r\n",
         "----------A\r\n\r\na1\r\n----------B2\r\n\r\nx\r\n \r\ny\r\n"
         "----------C\r\n\r\n",
         u"\r\nx\r\n \r\ny"},
        {2, u"中", u"\r\nc",
         "----------A\r\n\r\na1\r\n----------B\r\n\r\nb1\r\n"
         "----------\xD6\xD0\r\n\r\nc\r\n",
         u"\r\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        Library lib(kLibrary);
        lib.open();
        ASSERT_TRUE(changeEntry(lib.file, lib.table, c.slot, c.title, c.content).ok());
        EXPECT_EQ(lib.bytes(), c.bytes);
        EXPECT_EQ(lib.table.titles()[c.slot], c.title);
        EXPECT_EQ(lib.table.contents()[c.slot], c.contentAfter);
        // Every slot is compared with the reread table, so a neighbour spoilt in memory shows as
        // well as the changed entry.
        const auto inMemory = slots(lib.table);
        LibraryFile again(lib.path);
        EntryTable reread;
        ASSERT_TRUE(again.openLibrary(reread).ok());
        EXPECT_EQ(slots(reread), inMemory);
    }
}

TEST(ChangeEntry, twiceAndWithAnAppendOfThisRun_everyEntryKept) {
    Library lib(kLibrary);
    lib.open();
    ASSERT_TRUE(lib.file.appendEntry(u"N", u"n").ok());
    ASSERT_TRUE(changeEntry(lib.file, lib.table, 0, u"A2", u"a2").ok());
    // The first change lengthened the file in front of B, so this one works only if the table
    // followed it. The appended entry keeps its own form, with the empty line before its title and
    // none after.
    ASSERT_TRUE(changeEntry(lib.file, lib.table, 0, u"A3", u"a3").ok());
    EXPECT_EQ(lib.bytes(),
              "----------A3\r\n\r\na3\r\n----------B\r\n\r\nb1\r\n----------C\r\n\r\n"
              "\r\n----------N\r\nn\r\n");
}

TEST(ChangeEntry, textTheCodePageCannotStore_refusedWithNothingChanged) {
    Library lib(kLibrary);
    lib.open();
    const Status title = changeEntry(lib.file, lib.table, 1, u"x\U0001F600", u"c");
    ASSERT_FALSE(title.ok());
    EXPECT_EQ(title.error().operation, Operation::Encode);
    EXPECT_EQ(title.error().field, Field::Title);
    EXPECT_EQ(title.error().position, 1u);
    const Status content = changeEntry(lib.file, lib.table, 1, u"t", u"ab\r\n\u20A9");
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.error().field, Field::Content);
    EXPECT_EQ(content.error().character, U'\u20A9');
    // The original has no empty lines after its titles, so even a rewrite with the old entries
    // would show here.
    EXPECT_EQ(lib.bytes(), kLibrary);
    EXPECT_EQ(lib.table.titles()[1], u"B");
}

TEST(ChangeEntry, rewriteRefused_theSlotAndTheFileStayAsTheyWere) {
    Library lib(kLibrary);
    lib.open();
    // An accepted change first, so that the slot holds A2, which is in neither the original nor
    // the outside text.
    ASSERT_TRUE(changeEntry(lib.file, lib.table, 0, u"A2", u"a2").ok());
    const std::string outside = "----------A\r\nchanged\r\n";
    test::writeBytes(lib.path, outside);
    const Status status = changeEntry(lib.file, lib.table, 0, u"A3", u"a3");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Change);
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_EQ(lib.bytes(), outside);
    EXPECT_EQ(lib.table.titles()[0], u"A2");  // what the earlier change put there
    EXPECT_EQ(lib.table.contents()[0], u"\r\na2");
}

}  // namespace
}  // namespace quarnel
