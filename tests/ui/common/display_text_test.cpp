// What the windows show of a title or a content: every character up to a line's limit, then
// a mark; nothing of the text itself is changed.
#include <gtest/gtest.h>
#include <QString>
#include <string>

#include "ui/common/display_text.h"

namespace {

std::u16string repeated(std::size_t count, char16_t unit = u'x') {
    return std::u16string(count, unit);
}

QString q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

constexpr std::size_t titleLimit = maxShownTitleLength;
constexpr std::size_t lineLimit = maxShownLineLength;

const QString titleMark = QStringLiteral("【标题过长，只显示开头】");

// total counts UTF-16 units. The second number is the limit itself, even where a pair at the cut
// leaves one unit fewer shown.
QString lineMark(std::size_t total) {
    return QStringLiteral("……【此行过长（共 %1 个字符），只显示前 %2 个；文件中完整保存】")
        .arg(total)
        .arg(lineLimit);
}

// The mark goes in front of the cut title. In the last case the pair fills units titleLimit and
// titleLimit + 1, so a cut at the limit would split it; the pair is dropped and titleLimit - 1
// units remain.
TEST(TitleDisplayText, longTitleShowsItsBeginningAfterAMark) {
    const struct {
        const char* scenario;
        std::u16string title;
        QString shown;
    } cases[] = {
        {"empty", u"", QString()},
        {"short", u"快速排序", QStringLiteral("快速排序")},
        {"at the limit", repeated(titleLimit), q(repeated(titleLimit))},
        {"one over", repeated(titleLimit + 1), titleMark + q(repeated(titleLimit))},
        {"a pair across the cut stays whole", repeated(titleLimit - 1) + u"\U0001F600" + u"y",
         titleMark + q(repeated(titleLimit - 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        EXPECT_EQ(titleDisplayText(c.title), c.shown);
    }
}

// A title read only up to one character past the limit shows as the whole title does.
TEST(TitleDisplayText, dependsOnlyOnTheFirstCharactersPastTheLimit) {
    const std::u16string title = repeated(3 * titleLimit);
    // The one unit past the limit is needed: with titleLimit units alone the title would count as
    // complete and show no mark.
    EXPECT_EQ(titleDisplayText(std::u16string_view(title).substr(0, titleLimit + 1)),
              titleDisplayText(title));
}

// Here the mark follows the shown beginning, unlike in a title, and CR LF is shown as a single
// line feed.
TEST(ContentDisplayText, linesBreakAtCrLfAndLongLinesShowTheirBeginningAndAMark) {
    const std::u16string longLine = repeated(lineLimit + 1);
    // The limit applies to a line, not to the whole content. A lone line feed also starts a new
    // count: two runs of lineLimit units around one show in full, without a mark.
    const struct {
        const char* scenario;
        std::u16string content;
        QString shown;
    } cases[] = {
        {"empty", u"", QString()},
        {"short lines", u"\r\nvoid f();\r\n\r\n  // 注释",
         QStringLiteral("\nvoid f();\n\n  // 注释")},
        {"a line at the limit", u"\r\n" + repeated(lineLimit), q(u"\n" + repeated(lineLimit))},
        {"a long line between short ones", u"\r\nA\r\n" + longLine + u"\r\nB",
         QStringLiteral("\nA\n") + q(repeated(lineLimit)) + lineMark(lineLimit + 1) +
             QStringLiteral("\nB")},
        {"a line feed inside a line breaks it on screen",
         u"\r\n" + repeated(lineLimit) + u"\n" + repeated(lineLimit),
         q(u"\n" + repeated(lineLimit) + u"\n" + repeated(lineLimit))},
        {"a pair across the cut stays whole", u"\r\n" + repeated(lineLimit - 1) + u"\U0001F600",
         q(u"\n" + repeated(lineLimit - 1)) + lineMark(lineLimit + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        EXPECT_EQ(contentDisplayText(c.content), c.shown);
    }
}

}  // namespace
