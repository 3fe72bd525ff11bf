// Browsing: the selected row shows its own entry's content; the content view hides itself
// while empty.
#include <gtest/gtest.h>
#include <QListView>
#include <QTest>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

namespace {

// Rows: 0 快速排序 (two content lines), 1 NoContent, 2 Dup (first), 3 Dup (second),
// 4 an empty title (ten hyphens only) with content, 5 Z.
constexpr std::string_view library =
    "----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\n"
    "void sort();\r\n  // \xb4\xd3\xd0\xa1\xb5\xbd\xb4\xf3\r\n"
    "----------NoContent\r\n"
    "----------Dup\r\nfirst\r\n"
    "----------Dup\r\nsecond\r\n"
    "----------\r\norphan\r\n"
    "----------Z\r\nz\r\n";

// Each test gets its own started program on the library above. The form pointer only borrows the
// window that run.open() returns, so it is valid as long as that Form1 lives.
class Form1Browse : public ::testing::Test {
  protected:
    void SetUp() override {
        form = &run.open(library);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // The view separates lines with LF, so content that starts with CR LF shows up here as
    // starting with "\n".
    QString shown() const { return form->Text1->toPlainText(); }
    // isVisibleTo() asks whether the view would show if the form does, so the answer depends on
    // the view being hidden itself and not on the state of the window.
    bool viewVisible() const { return form->Text1->isVisibleTo(form); }

    FreshStart run;
    Form1* form = nullptr;
};

TEST_F(Form1Browse, content_showsWithItsLeadingEmptyLine) {
    form->selectRow(0);
    // The content begins with the line break that ends the title line, hence the empty first line,
    // while the break before the next title is not part of it.
    EXPECT_EQ(shown(), QStringLiteral("\nvoid sort();\n  // 从小到大"));
    EXPECT_TRUE(viewVisible());
}

TEST_F(Form1Browse, entryWithoutContent_emptiesAndHidesTheView) {
    // Row 0 fills the view first; without it, the empty view expected for row 1 would prove
    // nothing.
    form->selectRow(0);
    form->selectRow(1);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(viewVisible());
}

// Rows are entries, whatever their titles: a shared title or an empty one does not send a
// click to another entry.
TEST_F(Form1Browse, duplicateTitles_eachRowShowsItsOwnEntry) {
    form->selectRow(2);
    EXPECT_EQ(shown(), QStringLiteral("\nfirst"));
    form->selectRow(3);
    EXPECT_EQ(shown(), QStringLiteral("\nsecond"));
    // Going back to row 2 shows that the first of the two is still reachable after the second has
    // been shown.
    form->selectRow(2);
    EXPECT_EQ(shown(), QStringLiteral("\nfirst"));
}

TEST_F(Form1Browse, emptyTitledEntry_showsItsOwnContentAndADeletedRowShowsNothing) {
    // Blanking rows 1 and 5 puts a slot with an empty title on either side of row 4. A lookup by
    // title, from whichever end it searched, would then land on a deleted slot instead of the
    // orphan entry.
    form->entryTable().blank(1);
    form->entryTable().blank(5);  // a deleted slot after the empty-titled one
    // The table is changed directly here, so the list's model has to be told about each row.
    form->titleModel().titleChanged(1);
    form->titleModel().titleChanged(5);
    for (const int deleted : {1, 5}) {
        SCOPED_TRACE(deleted);
        form->selectRow(4);
        EXPECT_EQ(shown(), QStringLiteral("\norphan"));
        EXPECT_TRUE(viewVisible());
        form->selectRow(deleted);
        EXPECT_EQ(shown(), QString());
        EXPECT_FALSE(viewVisible());
    }
}

TEST_F(Form1Browse, selectionCleared_emptiesAndHidesTheView) {
    form->selectRow(0);
    // No other row takes over the selection, so the view has to be emptied by the loss of the
    // selection alone.
    form->List1->selectionModel()->clearSelection();
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(viewVisible());
}

TEST_F(Form1Browse, userClickAndArrowKeys_showContentLikeAProgramSelection) {
    const QModelIndex row2 = form->List1->model()->index(2, 0);
    // Item views receive mouse events on their viewport, and visualRect() is given in the
    // viewport's coordinates.
    QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {},
                      form->List1->visualRect(row2).center());
    EXPECT_EQ(form->List1->currentIndex().row(), 2);
    EXPECT_EQ(shown(), QStringLiteral("\nfirst"));

    QTest::keyClick(form->List1, Qt::Key_Up);
    EXPECT_EQ(form->List1->currentIndex().row(), 1);
    EXPECT_EQ(shown(), QString());
    // From row 1 the two Down keys pass row 2 and stop at row 3, the second Dup.
    QTest::keyClick(form->List1, Qt::Key_Down);
    QTest::keyClick(form->List1, Qt::Key_Down);
    EXPECT_EQ(form->List1->currentIndex().row(), 3);
    EXPECT_EQ(shown(), QStringLiteral("\nsecond"));
}

TEST_F(Form1Browse, reselectingTheSelectedRow_showsItsContentAgain) {
    form->selectRow(0);
    // Empties the view without touching the selection. Selecting row 0 again is no change to Qt's
    // selection model, so selectRow() cannot rely on its change signal to refill the view.
    form->setContentText(u"");
    form->selectRow(0);
    EXPECT_EQ(shown(), QStringLiteral("\nvoid sort();\n  // 从小到大"));
    EXPECT_EQ(form->List1->selectionModel()->selectedRows().size(), 1);
}

TEST_F(Form1Browse, anyChangeOfTheViewsText_updatesItsVisibility) {
    form->selectRow(0);
    // Visibility has to follow the view's text itself, whichever call changed it.
    form->Text1->clear();  // not through setContentText
    EXPECT_FALSE(viewVisible());
    form->Text1->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(viewVisible());
}

TEST_F(Form1Browse, contentView_isReadOnlyButSelectable) {
    EXPECT_TRUE(form->Text1->isReadOnly());
    EXPECT_TRUE(form->Text1->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
