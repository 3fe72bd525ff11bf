// The More panel toggle and the about box.
#include <gtest/gtest.h>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fresh_start.h"
#include "ui/common/clickable_label.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"

namespace {

// Drives the started main window through its real buttons and labels and compares what it then
// shows. Each test opens a one-entry library through FreshStart, whose recorded dialogs let the
// about text be read back after the click. The window is shown first, because isVisible() is false
// for every child of a hidden window. The panel test clicks the toggle twice and ends in the state
// it began with, so both directions are covered.
TEST(MorePanel, toggle_swapsSearchGroupAndPanelKeepingTheSearchText) {
    FreshStart run;
    Form1& form = run.open("----------A\r\n");
    form.show();
    form.Text2->setPlainText(QStringLiteral("kept"));
    const auto searchGroupShown = [&] {
        return form.Text2->isVisible() && form.Command4->isVisible() && form.Label1->isVisible();
    };

    form.Command1->click();
    EXPECT_EQ(form.Command1->text(), QStringLiteral("收起"));
    EXPECT_FALSE(form.Text2->isVisible() || form.Command4->isVisible() || form.Label1->isVisible());
    EXPECT_TRUE(form.Frame1->isVisible());
    EXPECT_TRUE(form.Command5->isVisible() && form.Command6->isVisible() &&
                form.Command7->isVisible());
    EXPECT_EQ(form.Frame1->title(), QStringLiteral("更多"));

    form.Command1->click();
    EXPECT_EQ(form.Command1->text(), QStringLiteral("更多"));
    EXPECT_TRUE(searchGroupShown());
    EXPECT_FALSE(form.Frame1->isVisible());
    EXPECT_EQ(form.Text2->searchText(), u"kept");
}

TEST(AboutBox, versionLabelClick_showsTheThreeLines) {
    FreshStart run;
    Form1& form = run.open("----------A\r\n");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.Label4, Qt::LeftButton);

    // The first recorded dialog is the start-up question for the library's name, so the about box
    // is the second, at index 1.
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    const platform::FakeDialogs::Shown& about = run.dialogs.shown[1];
    EXPECT_EQ(about.title, QStringLiteral("关于作者"));
    EXPECT_EQ(about.buttons, platform::Buttons::Ok);
    EXPECT_EQ(about.text,
              QStringLiteral(
                  "如果您发现本程序的BUG或者想找作者聊聊，请加QQ：" QUARNEL_AUTHOR_CONTACT "\r\n") +
                  QString(30, u' ') + QStringLiteral("来自一位热爱编程的高中生\r\n") +
                  QString(35, u' ') + QStringLiteral("Velmora"));
}

}  // namespace
