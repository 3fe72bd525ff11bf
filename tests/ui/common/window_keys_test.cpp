// Keys every window shares: Enter on a focused push button clicks it, as on Windows.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "fresh_start.h"
#include "ui/common/window_setup.h"

namespace {

// Shows a window with a box and a button for each test. The window is the parent of both and
// deletes them, so the two raw pointers are good only while it lives.
class WindowKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt needs the application before the first widget is made.
        testApplication();
        window = std::make_unique<QWidget>();
        setUpWindow(*window, "Window", QStringLiteral("w"), QSize(200, 100));
        box = new QLineEdit(window.get());
        button = new QPushButton(QStringLiteral("b"), window.get());
        box->move(0, 50);
        window->show();
        // Keyboard focus depends on an active window. A fatal failure here keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* box = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(WindowKeys, enterOnAFocusedButton_clicksItOncePerPress) {
    const struct {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int clicks;
    } cases[] = {
        {"Return", Qt::Key_Return, {}, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Return held down", Qt::Key_Return, {}, true, 1},  // the repeats click nothing
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        button->setFocus(Qt::TabFocusReason);
        // A new spy in each round counts the clicks of that case alone.
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyPress(button, c.key, c.modifiers);
        // Only the held-down case sends these three repeats. The last argument marks them as
        // auto-repeat, and with the first press they must still add up to one click.
        for (int i = 0; c.autoRepeat && i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
            QApplication::sendEvent(button, &repeat);
        }
        QTest::keyRelease(button, c.key, c.modifiers);
        EXPECT_EQ(clicked.size(), c.clicks);
    }
}

TEST_F(WindowKeys, enterInABox_clicksNoButton) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(clicked.size(), 0);
    // Return must not move the focus out of the box either.
    EXPECT_EQ(QApplication::focusWidget(), box);
}

}  // namespace
