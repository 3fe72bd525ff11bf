// Browsing: a selected title shows the content of the last slot with that title; the
// content view hides itself while empty.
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

class Form1Browse : public ::testing::Test {
  protected:
    void SetUp() override {
        form = &run.open(library);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    QString shown() const { return form->Text1->toPlainText(); }
    bool viewVisible() const { return form->Text1->isVisibleTo(form); }

    FreshStart run;
    Form1* form = nullptr;
};

TEST_F(Form1Browse, content_showsWithItsLeadingEmptyLine) {
    form->selectRow(0);
    EXPECT_EQ(shown(), QStringLiteral("\nvoid sort();\n  // 从小到大"));
    EXPECT_TRUE(viewVisible());
}

TEST_F(Form1Browse, entryWithoutContent_emptiesAndHidesTheView) {
    form->selectRow(0);
    form->selectRow(1);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(viewVisible());
}

TEST_F(Form1Browse, duplicateTitles_eitherRowShowsTheLaterEntry) {
    form->selectRow(2);
    EXPECT_EQ(shown(), QStringLiteral("\nsecond"));
    form->selectRow(0);
    form->selectRow(3);
    EXPECT_EQ(shown(), QStringLiteral("\nsecond"));
}

TEST_F(Form1Browse, emptyRow_showsTheLastEmptyTitledSlot) {
    form->selectRow(4);
    EXPECT_EQ(shown(), QStringLiteral("\norphan"));

    // Once a later slot is deleted, that empty slot is the last empty-titled one.
    form->entryTable().blank(5);
    form->titleModel().titleChanged(5);
    form->selectRow(0);
    form->selectRow(4);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(viewVisible());
}

TEST_F(Form1Browse, userClickAndArrowKeys_showContentLikeAProgramSelection) {
    const QModelIndex row2 = form->List1->model()->index(2, 0);
    QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {},
                      form->List1->visualRect(row2).center());
    EXPECT_EQ(form->List1->currentIndex().row(), 2);
    EXPECT_EQ(shown(), QStringLiteral("\nsecond"));

    QTest::keyClick(form->List1, Qt::Key_Down);
    QTest::keyClick(form->List1, Qt::Key_Down);
    EXPECT_EQ(form->List1->currentIndex().row(), 4);
    EXPECT_EQ(shown(), QStringLiteral("\norphan"));
}

TEST_F(Form1Browse, reselectingTheSelectedRow_showsItsContentAgain) {
    form->selectRow(0);
    form->setContentText(u"");
    form->selectRow(0);
    EXPECT_EQ(shown(), QStringLiteral("\nvoid sort();\n  // 从小到大"));
    EXPECT_EQ(form->List1->selectionModel()->selectedRows().size(), 1);
}

TEST_F(Form1Browse, anyChangeOfTheViewsText_updatesItsVisibility) {
    form->selectRow(0);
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
