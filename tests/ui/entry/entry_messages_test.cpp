// Which content line would start an entry of its own at the next read.
#include <gtest/gtest.h>

#include "ui/entry/entry_messages.h"

namespace {

TEST(FirstTitleLikeLine, findsTheFirstLineOpeningWithTenHyphens) {
    const struct {
        std::u16string_view content;
        std::optional<int> line;
    } cases[] = {
        {u"----------", 1},
        {u"-----------x", 1},
        {u"a\r\n----------b\r\n----------c", 2},
        {u"a\r\n\r\n----------", 3},
        {u"---------", std::nullopt},
        {u" ----------", std::nullopt},
        {u"a----------", std::nullopt},
        {u"\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D\uFF0D", std::nullopt},
        {u"a\n----------", std::nullopt},  // a lone LF does not end a line
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry::firstTitleLikeLine(c.content), c.line)
            << QString::fromStdU16String(std::u16string(c.content)).toStdString();
    }
}

}  // namespace
