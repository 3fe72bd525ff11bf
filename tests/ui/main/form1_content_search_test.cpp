// The search of titles and contents (Shift+Enter, Shift+F3): the entry found is selected, its
// content shown with the match selected and in view; a search that finds nothing says so in a
// tooltip and changes nothing.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"

namespace {

// 0 alpha: "parse" on its 60th line; 1 beta: no match; 2 parse in the title; 3 gamma: "parse"
// on its first line; 4 a deleted-looking empty title with "parse".
std::string library() {
    std::string bytes = "----------alpha\r\n";
    for (int i = 1; i < 60; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    bytes += "x = parse(y)\r\n";
    bytes += "----------beta\r\nnothing\r\n----------parse it\r\nother\r\n";
    bytes += "----------gamma\r\nparse\r\n----------\r\nparse\r\n";
    return bytes;
}

class ContentSearch : public ::testing::Test {
  public:
    void SetUp() override {
        form = &run.open(library());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->Text2->setFocus();
        form->Text2->setPlainText(QStringLiteral("parse"));
    }
    void shiftEnter() {
        QTest::keyClick(form->Text2, Qt::Key_Return, Qt::ShiftModifier);
        QApplication::processEvents();
    }
    void shiftF3() {
        QTest::keyClick(form->Text2, Qt::Key_F3, Qt::ShiftModifier);
        QApplication::processEvents();
    }
    QLabel* notFoundTip() const {
        return form->Text2->findChild<QLabel*>(QStringLiteral("PassingTip"));
    }
    QString selectedInView() const { return form->Text1->textCursor().selectedText(); }

    FreshStart run;
    Form1* form = nullptr;
};

TEST_F(ContentSearch, shiftEnter_selectsTheEntryAndTheMatchScrolledIntoView) {
    shiftEnter();
    EXPECT_EQ(form->selectedRow(), 0);
    EXPECT_EQ(selectedInView(), QStringLiteral("parse"));
    EXPECT_EQ(form->Text1->textCursor().blockNumber(), 60);
    EXPECT_GT(form->Text1->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(form->Text1->viewport()->rect().contains(form->Text1->cursorRect()));
    EXPECT_EQ(form->Text2->searchText(), u"parse");  // nothing typed into the box
    EXPECT_EQ(QApplication::focusWidget(), form->Text2);
    shiftEnter();  // again from the top
    EXPECT_EQ(form->selectedRow(), 0);
}

TEST_F(ContentSearch, shiftF3_goesOnAfterTheSelectedRowPassingOverEmptyTitlesAndWraps) {
    const int expected[] = {0, 2, 3, 4, 0};  // 2: in the title only; 4: an entry without title
    for (const int row : expected) {
        shiftF3();
        EXPECT_EQ(form->selectedRow(), row);
    }
    form->selectRow(2);
    EXPECT_EQ(selectedInView(), QString());  // the match is in the title
    form->selectRow(3);
    shiftF3();
    EXPECT_EQ(form->selectedRow(), 4);
    EXPECT_EQ(selectedInView(), QStringLiteral("parse"));
}

TEST_F(ContentSearch, aMatchAcrossLines_isSelectedAcrossThem) {
    form->Text2->setPlainText(QStringLiteral("line 59\nx = "));
    shiftEnter();
    EXPECT_EQ(form->selectedRow(), 0);
    EXPECT_EQ(selectedInView(), QStringLiteral("line 59\u2029x = "));
}

TEST_F(ContentSearch, titleSearchKeysStayTitlesOnly) {
    QTest::keyClick(form->Text2, Qt::Key_Return);
    EXPECT_EQ(form->selectedRow(), 2);
    QTest::keyClick(form->Text2, Qt::Key_F3);
    EXPECT_EQ(form->selectedRow(), 2);  // the only title that holds it
}

TEST_F(ContentSearch, nothingFound_aTooltipBelowTheSearchBoxAndNothingChanged) {
    const struct {
        const char* how;
        std::function<void(ContentSearch&)> search;
    } ways[] = {
        {"Shift+Enter", [](ContentSearch& t) { t.shiftEnter(); }},
        {"Shift+F3", [](ContentSearch& t) { t.shiftF3(); }},
        {"Enter", [](ContentSearch& t) { QTest::keyClick(t.form->Text2, Qt::Key_Return); }},
        {"F3", [](ContentSearch& t) { QTest::keyClick(t.form->Text2, Qt::Key_F3); }},
        {"查找", [](ContentSearch& t) { QTest::mouseClick(t.form->Command4, Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        form->selectRow(1);
        if (QLabel* tip = notFoundTip()) tip->hide();
        form->Text2->setPlainText(QStringLiteral("absent\n"));
        const std::size_t dialogs = run.dialogs.shown.size();
        way.search(*this);
        EXPECT_EQ(form->selectedRow(), 1);
        EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nnothing"));
        EXPECT_EQ(run.dialogs.shown.size(), dialogs);  // no dialog
        QLabel* tip = notFoundTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->text(), QStringLiteral("没有找到“absent↵”"));
        // Below the search box, where the mouse has nothing to do with it.
        EXPECT_EQ(tip->pos(), form->Text2->mapToGlobal(QPoint(0, form->Text2->height())));
    }
}

}  // namespace
