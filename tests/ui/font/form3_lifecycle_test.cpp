// Opening, reopening and closing Form3 beside the main window.
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include "form3_fixture.h"

namespace {

// Counts by object name over all top-level widgets, hidden ones included, so a second window would
// be found even if it were not on screen.
int openForm3Windows() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("Form3")) ++count;
    }
    return count;
}

TEST_F(Form3Test, openingWhileOpen_keepsTheWindowAndItsMarks) {
    Form3* first = &openForm3();
    click(*first, "Option3");
    // Changed behind the window's back: a second load step would mark "22" instead.
    text1().setFontSize(22);
    Form3* second = &openForm3();
    EXPECT_EQ(second, first);
    EXPECT_EQ(marked(*second), names({"Option3", "Option6", "Option7", "Option14"}));
    EXPECT_EQ(openForm3Windows(), 1);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(Form3Test, clickWhileTheViewIsHidden_showsOnceItHoldsText) {
    Form3& form = openForm3();
    ASSERT_TRUE(text1().isHidden());
    // One option of each frame is clicked while the view is hidden, and none of the clicks may
    // bring the empty view onto the screen.
    for (const char* option : {"Option5", "Option8", "Option13", "Option15"}) click(form, option);
    EXPECT_TRUE(text1().isHidden());

    Form1::instance().setContentText(u"\r\nint main() {}");
    ASSERT_TRUE(text1().isVisible());
    EXPECT_EQ(state(), (ViewState{21.75f, 0x0000FF, QStringLiteral("黑体"), 0x000000}));
    // 21.75 points at 96 dpi is 21.75 * 96 / 72 = 29 pixels.
    EXPECT_EQ(text1().font().pixelSize(), 29);
    EXPECT_EQ(text1().palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST_F(Form3Test, afterTheMainWindowCloses_clicksStillSetItsViewAndTheRunEndsWithBoth) {
    Form3& form = openForm3();
    bool runningAfterMainClosed = false;
    // Closing is only judged inside the event loop, as in the program.
    QTimer::singleShot(0, [&] {
        Form1::instance().close();
        click(form, "Option4");
        // The second timer fires in a later turn of the event loop. If closing the main window
        // ended the run, the flag would still be false when exec() returns.
        QTimer::singleShot(0, [&] {
            runningAfterMainClosed = true;
            form.close();
        });
    });
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QApplication::exec();
    EXPECT_TRUE(runningAfterMainClosed);
    // The signal may come only once, when Form3 closes as the last window, and not already when
    // the main window does.
    EXPECT_EQ(lastClosed.count(), 1);
    // A closed main window is still a live object, so the click on Option4 reaches its view.
    EXPECT_EQ(text1().fontSize(), 20.25f);
}

TEST_F(Form3Test, afterTheMainWindowHasEnded_clicksDoNothingAndCreateNoMainWindow) {
    Form3& form = openForm3();
    Form1::destroyInstance();
    // The view this option would set is gone, so the click has to do without it and may not bring
    // up a new Form1 to get one.
    click(form, "Option5");
    EXPECT_FALSE(Form1::hasInstance());
    EXPECT_EQ(m_fresh.dialogs.shown.size(), 1u);  // only the first start-up's question
}

TEST_F(Form3Test, freshStart_marksTheDefaultsAgain) {
    Form3* form = &openForm3();
    // One option in each frame is moved off its default, so a setting carried over into the next
    // run would show up in the marks.
    for (const char* option : {"Option5", "Option9", "Option12", "Option15"}) click(*form, option);
    closeForm3();
    Form1::destroyInstance();

    startProgram();
    form = &openForm3();
    EXPECT_EQ(marked(*form), names({"Option1", "Option6", "Option7", "Option14"}));
}

}  // namespace
