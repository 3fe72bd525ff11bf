// Lines far longer than a window can lay out: a title of 200 MiB and a content line of
// 300 MiB open, show shortened, are found by the whole title and are deleted, while the table
// and the file keep every byte.
#include <gtest/gtest.h>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

namespace {

constexpr std::size_t titleBytes = std::size_t{200} << 20;
constexpr std::size_t lineBytes = std::size_t{300} << 20;
// Far beyond what any row or line shows, so only the whole title matches.
constexpr std::string_view needle = "needle";

// A, the huge entry (title ending in the needle; a huge line between two short ones), Z.
std::string hugeLibrary() {
    std::string bytes = "----------A\r\na\r\n----------";
    bytes.reserve(titleBytes + lineBytes + 64);
    bytes.append(titleBytes - needle.size(), 'T').append(needle).append("\r\nfirst\r\n");
    static_assert(lineBytes % 10 == 0);
    for (std::size_t i = 0; i < lineBytes; i += 10) bytes.append("0123456789");
    bytes.append("\r\nlast\r\n----------Z\r\nz\r\n");
    return bytes;
}

// The longest line the content view's document holds.
int longestBlock(const ContentView& view) {
    int longest = 0;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        longest = std::max(longest, b.length());
    return longest;
}

TEST(Form1HugeLines, openShowSearchAndDelete_withEveryByteKeptAndNoHugeTextOnScreen) {
    FreshStart run;
    const std::string library = hugeLibrary();
    Form1& form = run.open(library);
    ASSERT_TRUE(form.libraryOpen());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();

    const quarnel::EntryTable& table = form.entryTable();
    ASSERT_EQ(table.entryCount(), 3);
    EXPECT_EQ(table.titles()[1].size(), titleBytes);
    const QString row = form.titleModel().data(form.titleModel().index(1)).toString();
    EXPECT_LT(row.size(), 2000);
    EXPECT_TRUE(row.startsWith(QStringLiteral("【标题过长，只显示开头】TTT")))
        << row.left(40).toStdString();

    form.Text2->setPlainText(QString::fromLatin1(needle.data(), needle.size()));
    form.searchTitles();
    ASSERT_EQ(form.List1->currentIndex().row(), 1);
    QCoreApplication::processEvents();  // paints the view with the huge line in it
    EXPECT_TRUE(form.Text1->isVisible());
    const QTextDocument& shown = *form.Text1->document();
    ASSERT_EQ(shown.blockCount(), 4);
    EXPECT_EQ(shown.findBlockByNumber(1).text(), QStringLiteral("first"));
    EXPECT_TRUE(shown.findBlockByNumber(2).text().startsWith(QStringLiteral("0123456789")));
    EXPECT_TRUE(shown.findBlockByNumber(2).text().contains(QStringLiteral("此行过长")));
    EXPECT_EQ(shown.findBlockByNumber(3).text(), QStringLiteral("last"));
    EXPECT_LT(longestBlock(*form.Text1), 200000);
    EXPECT_EQ(table.contents()[1].size(), 2 + 5 + 2 + lineBytes + 2 + 4);
    EXPECT_TRUE(run.readFile(run.system.programFolder() / u"代码记录文档.txt") == library);

    form.toggleMorePanel();
    run.dialogs.messageAnswers = {platform::Button::Yes};
    QTest::mouseClick(form.Command5, Qt::LeftButton);
    EXPECT_EQ(run.dialogs.shown.size(), 2u);  // the start-up dialog and the question only
    EXPECT_TRUE(form.Text1->isHidden());
    EXPECT_EQ(run.readFile(run.system.programFolder() / u"代码记录文档.txt"),
              "----------A\r\n\r\na\r\n\r\n----------Z\r\n\r\nz\r\n");
}

}  // namespace
