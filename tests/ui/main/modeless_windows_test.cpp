// The two windows the More panel opens: modeless, without an owner, beside a main window
// that stays usable.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <string>
#include <type_traits>

#include "fresh_start.h"
#include "more_panel.h"
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

namespace {

// The More panel's button that opens the window.
template <class Window>
QPushButton* Form1::*openingButton() {
    // Every type other than Form2 gets Command6, so a third window in the type list needs its own
    // case here and in WindowNames.
    return std::is_same_v<Window, Form2> ? &Form1::Command7 : &Form1::Command6;
}

// GoogleTest puts these names into the suite names, which otherwise end in the type's number.
struct WindowNames {
    template <class Window>
    static std::string GetName(int) {
        return std::is_same_v<Window, Form2> ? "Form2" : "Form3";
    }
};

template <class Window>
class ModelessWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        Form1& form = m_run.open("----------A\r\na\r\n");
        ASSERT_TRUE(form.libraryOpen());
        form.show();
    }
    // Runs even when an assertion in the test has failed, so the window is not left open for the
    // next test.
    void TearDown() override { more_panel::close<Window>(); }

    FreshStart m_run;
};

using Windows = ::testing::Types<Form2, Form3>;
TYPED_TEST_SUITE(ModelessWindow, Windows, WindowNames);

TYPED_TEST(ModelessWindow, opened_isModelessWithoutOwnerBesideAUsableMainWindow) {
    TypeParam& form = more_panel::open<TypeParam>(openingButton<TypeParam>());
    Form1& main = Form1::instance();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The panel is still open here, so a click that gets through folds it and brings the caption
    // 更多 back. A modal window would block that click.
    QTest::mouseClick(main.Command1, Qt::LeftButton);
    EXPECT_EQ(main.Command1->text(), QStringLiteral("更多"));
}

}  // namespace
