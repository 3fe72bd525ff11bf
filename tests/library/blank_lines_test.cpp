// Empty lines inside a typed content: stored as a line the tidy keeps, shown as empty.
#include "library/blank_lines.h"

#include <gtest/gtest.h>

namespace quarnel::blank_lines {
namespace {

TEST(BlankLines, keep_storesOnlyTheEmptyLinesBetweenTwoLinesOfText) {
    const struct {
        std::string_view typed, stored, read;
    } cases[] = {
        {"a\r\n\r\nb", "a\r\n \r\nb", "\r\na\r\n \r\nb"},
        {"a\r\n\r\n\r\nb", "a\r\n \r\n \r\nb", "\r\na\r\n \r\n \r\nb"},
        {"\r\n\r\na\r\n\r\n", "\r\n\r\na\r\n\r\n", "\r\na"},  // before and after: dropped
        {"a", "a", "\r\na"},
        {"\r\n", "\r\n", ""},
        {"a\r\n \r\nb", "a\r\n \r\nb", "\r\na\r\n \r\nb"},  // a typed space stays a space
        {"a\n\nb", "a\n\nb", "\r\na\n\nb"},                 // a lone LF is inside a line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        EXPECT_EQ(keep(c.typed), c.stored);
        EXPECT_EQ(asRead(keep(c.typed)), c.read);
    }
}

TEST(BlankLines, shown_emptiesTheLinesOfOneSpaceOnly) {
    EXPECT_EQ(shown(u"\r\na\r\n \r\nb"), u"\r\na\r\n\r\nb");
    EXPECT_EQ(shown(u" "), u"");
    EXPECT_EQ(shown(u"  \r\n\t\r\n a"), u"  \r\n\t\r\n a");
    EXPECT_TRUE(showsEmpty(u" "));
    EXPECT_FALSE(showsEmpty(u"  "));
    EXPECT_FALSE(showsEmpty(u""));
}

}  // namespace
}  // namespace quarnel::blank_lines
