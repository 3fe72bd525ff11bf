// The title search: the first slot whose title contains the search box's whole text.
#include <gtest/gtest.h>
#include <QApplication>
#include <QInputMethodEvent>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"

namespace {

// Slots: 0 an empty title, 1 ABC, 2 xabc, 3 abc; the trailing content line leaves a spare
// slot 4 with an empty title.
constexpr std::string_view library =
    "----------\r\nuntitled\r\n"
    "----------ABC\r\nupper\r\n"
    "----------xabc\r\nlower\r\n"
    "----------abc\r\nlast\r\n";

// The test derives the expected content from the selected row, so a case may name row 1, 2 or 3
// only; another number would be compared with the content of slot 2.
struct SearchCase {
    const char* scenario;
    QString boxText;  // as typed; "\n" is a line break in the box
    int selected;     // the row selected afterwards; 3 is the row selected before
};

class TitleSearch : public ::testing::TestWithParam<SearchCase> {};

// The search starts from row 3, which itself contains "abc". Selecting row 2 for "abc" therefore
// shows that the slots are tried from the top, not from the current row, and that ABC in row 1 is
// passed over for its case.
TEST_P(TitleSearch, selectsTheFirstMatchingSlotOrChangesNothing) {
    const SearchCase& c = GetParam();
    FreshStart run;
    Form1& form = run.open(library);
    form.selectRow(3);
    const QString contentBefore = form.Text1->toPlainText();

    form.Text2->setPlainText(c.boxText);
    // The click goes through the button's own connection; the tests below mostly call the search
    // directly.
    form.Command4->click();

    EXPECT_EQ(form.List1->currentIndex().row(), c.selected);
    // The row selected before must lose its selection when a match is found.
    EXPECT_EQ(form.List1->selectionModel()->selectedRows().size(), 1);
    const QString expected = c.selected == 3   ? contentBefore
                             : c.selected == 1 ? QStringLiteral("\nupper")
                                               : QStringLiteral("\nlower");
    EXPECT_EQ(form.Text1->toPlainText(), expected);
}

// The empty box has a case of its own because the empty string is part of every title: a plain
// substring search would stop at slot 0, whose title is empty, while row 1 is expected.
INSTANTIATE_TEST_SUITE_P(
    , TitleSearch,
    ::testing::Values(SearchCase{"initialTextFindsNothing", QStringLiteral("输入标题查找\n"), 3},
                      SearchCase{"emptyTextSkipsTheEmptyTitle", QString(), 1},
                      SearchCase{"caseSensitive", QStringLiteral("abc"), 2},
                      SearchCase{"upperCase", QStringLiteral("ABC"), 1},
                      SearchCase{"part", QStringLiteral("ab"), 2},
                      SearchCase{"mixedCaseFindsNothing", QStringLiteral("Abc"), 3},
                      SearchCase{"lineBreakFindsNothing", QStringLiteral("abc\n"), 3},
                      SearchCase{"fullWidthFindsNothing", QStringLiteral("ａｂｃ"), 3}),
    [](const auto& info) { return std::string(info.param.scenario); });

// Rows 2 and 3 both contain "abc". The last search starts on the match itself and must stay at row
// 2, where a search for the next match would go on to row 3.
TEST(TitleSearchRuns, repeatedSearch_selectsTheSameRowAgain) {
    FreshStart run;
    Form1& form = run.open(library);
    form.Text2->setPlainText(QStringLiteral("abc"));
    form.searchTitles();
    form.selectRow(1);
    form.searchTitles();
    EXPECT_EQ(form.List1->currentIndex().row(), 2);
    form.searchTitles();
    EXPECT_EQ(form.List1->currentIndex().row(), 2);
    EXPECT_EQ(form.Text1->toPlainText(), QStringLiteral("\nlower"));
}

// Each key gets a newly opened library, so the row found with the first key cannot pass for a
// result of the second.
TEST(TitleSearchRuns, enterKeys_searchAndInsertNothing) {
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        FreshStart run;
        Form1& form = run.open(library);
        form.Text2->setPlainText(QStringLiteral("abc"));
        // The caret stands where typing would leave it. A line break inserted there would turn the
        // text into "abc\n", which finds nothing.
        form.Text2->moveCursor(QTextCursor::End);
        QTest::keyClick(form.Text2, key, modifiers);
        EXPECT_EQ(form.Text2->searchText(), u"abc");
        EXPECT_EQ(form.List1->currentIndex().row(), 2);
    }
}

TEST(TitleSearchRuns, whileComposing_enterDoesNotSearch) {
    FreshStart run;
    Form1& form = run.open(library);
    // With the box empty, an Enter that did search would select row 1, as the empty text does
    // above. Row -1 after the first Return thus proves that no search ran.
    form.Text2->clear();
    form.Text2->setFocus();

    QInputMethodEvent composing(QStringLiteral("xabc"), {});
    QApplication::sendEvent(form.Text2, &composing);
    QTest::keyClick(form.Text2, Qt::Key_Return);
    EXPECT_EQ(form.List1->currentIndex().row(), -1);

    // The event has no preedit text, which ends the composition, and its commit string puts the
    // text into the document. From here Return searches again.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("xabc"));
    QApplication::sendEvent(form.Text2, &committed);
    QTest::keyClick(form.Text2, Qt::Key_Return);
    EXPECT_EQ(form.List1->currentIndex().row(), 2);
}

// The box starts with its initial text; a user who comes to it and types gets a search for
// what was typed, however the focus arrived.
TEST(SearchBoxInitialText, firstFocus_selectsItSoThatTypingReplacesIt) {
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "clicked into" : "tabbed into");
        FreshStart run;
        Form1& form = run.open(library);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // If the box already had the focus, neither the click nor the tab would be its first
        // arrival, and the test would show nothing.
        ASSERT_NE(QApplication::focusWidget(), form.Text2);
        if (byMouse) {
            // A click normally sets the caret and drops the selection, so the initial text has to
            // be selected in spite of the press and release. The viewport is the widget that
            // receives the mouse.
            QTest::mouseClick(form.Text2->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
        } else {
            form.Text2->setFocus(Qt::TabFocusReason);
        }
        ASSERT_EQ(QApplication::focusWidget(), form.Text2);
        QTest::keyClicks(form.Text2, QStringLiteral("xab"));
        EXPECT_EQ(form.Text2->searchText(), u"xab");
        QTest::keyClick(form.Text2, Qt::Key_Return);
        EXPECT_EQ(form.List1->currentIndex().row(), 2);
    }
}

TEST(TitleSearchRuns, emptyLibrary_searchChangesNothing) {
    FreshStart run;
    Form1& form = run.open("");
    form.Text2->clear();
    form.searchTitles();
    EXPECT_EQ(form.List1->model()->rowCount(), 0);
    EXPECT_EQ(form.List1->currentIndex().row(), -1);
    // The window is never shown here, so isVisible would be false in any case; isVisibleTo tells
    // whether the view itself is hidden.
    EXPECT_FALSE(form.Text1->isVisibleTo(&form));
    EXPECT_EQ(form.Text2->searchText(), u"");
}

}  // namespace

// A search right after the window first shows, for the last of many rows, scrolls it fully
// into view.
TEST(TitleSearchRuns, largeLibraryJustShown_foundRowScrolledIntoView) {
    std::string bytes;
    // The titles run from t0 to t99999, so "t99999" is contained in the last one alone.
    for (int i = 0; i < 100000; ++i) bytes += "----------t" + std::to_string(i) + "\r\nc\r\n";
    FreshStart run;
    Form1& form = run.open(bytes);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Text2->setPlainText(QStringLiteral("t99999"));
    form.searchTitles();
    ASSERT_EQ(form.List1->currentIndex().row(), 99999);
    // The whole rectangle of the row has to lie inside the viewport; a row cut at the bottom edge
    // fails.
    EXPECT_TRUE(form.List1->viewport()->rect().contains(
        form.List1->visualRect(form.List1->currentIndex())));
}
