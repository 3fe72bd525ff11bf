// Form2 as a window: layout, opening, reopening, closing, and what its boxes hold.
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>

#include "focus_key.h"
#include "form2_fixture.h"

namespace {

// Checks the window exactly as openForm2() leaves it, before anything is typed, so the first focus
// and the tab chain are those the user meets on opening.
TEST_F(Form2Test, layout_matchesTheTwipsTableInTabOrder) {
    Form2& form = openForm2();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("添加一条代码"));
    EXPECT_EQ(form.size(), QSize(464, 320));
    EXPECT_FALSE(form.windowIcon().isNull());

    // The rows are also read by index after the loop: 0, 2 and 4 give the captions of Label1,
    // Label2 and Command1. A row added or moved here has to be followed there.
    const struct {
        QWidget* widget;
        const char* name;
        // Four numbers are left, top, width and height; two points are the top-left and
        // bottom-right corners, both inside the rectangle. Text1 from (46, 32) to (336, 56) is
        // therefore 291 wide and 25 high.
        QRect geometry;
        QString caption;
    } controls[] = {
        {form.Label1, "Label1", {8, 32, 41, 17}, QStringLiteral("标题：")},
        // The boxes begin after their captions (8 + three 12-pixel characters + 2), not at
        // 40 under the colon; their right edges are the table's.
        {form.Text1, "Text1", QRect(QPoint(46, 32), QPoint(336, 56)), {}},
        {form.Label2, "Label2", {8, 80, 41, 17}, QStringLiteral("内容：")},
        {form.Text2, "Text2", QRect(QPoint(46, 80), QPoint(448, 296)), {}},
        {form.Command1, "Command1", {352, 32, 89, 33}, QStringLiteral("确认添加")},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        EXPECT_EQ(control.widget->objectName(), QString::fromLatin1(control.name));
        EXPECT_EQ(control.widget->geometry(), control.geometry);
    }
    // text() belongs to QLabel and QPushButton, not to QWidget, so the captions cannot be compared
    // through the table's widget pointers.
    EXPECT_EQ(form.Label1->text(), controls[0].caption);
    EXPECT_EQ(form.Label2->text(), controls[2].caption);
    EXPECT_EQ(form.Command1->text(), controls[4].caption);

    // Labels take no focus; the chain runs title, content, confirm and back.
    EXPECT_EQ(form.Label1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.Label2->focusPolicy(), Qt::NoFocus);
    QList<QWidget*> tabStops;
    QWidget* widget = form.Text1;
    // nextInFocusChain() runs in a ring that also holds widgets the Tab key passes over, such as
    // the labels. The walk starts and ends at Text1, so the end is tested after the step; tested
    // before it, the loop would stop at once with an empty list.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) tabStops << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form.Text1);
    EXPECT_EQ(tabStops, (QList<QWidget*>{form.Text1, form.Text2, form.Command1}));
    // For a window, focusWidget() names the child that has the focus or gets it on activation, so
    // this check needs no active window.
    EXPECT_EQ(form.focusWidget(), form.Text1);

    EXPECT_EQ(form.Text2->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.Text2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.Text2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Form2Test, tabInTheContentBox_typesATabWhileCtrlAndShiftTabMoveTheFocus) {
    Form2& form = openForm2();
    // A widget has the keyboard focus only while its window is active, so the focus moves below
    // cannot be judged before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Shift+Tab is given as Key_Backtab because that is the key Qt reports for the combination.
    const struct {
        FocusKey key;
        QString content;
    } cases[] = {
        {{"Tab", form.Text2, Qt::Key_Tab, {}, form.Text2}, QStringLiteral("x\t")},
        {{"Ctrl+Tab", form.Text2, Qt::Key_Tab, Qt::ControlModifier, form.Command1},
         QStringLiteral("x")},
        {{"Shift+Tab", form.Text2, Qt::Key_Backtab, Qt::ShiftModifier, form.Text1},
         QStringLiteral("x")},
        {{"Ctrl+Shift+Tab", form.Text2, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
          form.Text1},
         QStringLiteral("x")},
        {{"Tab in the title box", form.Text1, Qt::Key_Tab, {}, form.Text2}, QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.keys);
        form.Text2->setPlainText(QStringLiteral("x"));
        // setPlainText() leaves the cursor at the start, where a typed tab would give "\tx"
        // instead of the expected "x\t".
        form.Text2->moveCursor(QTextCursor::End);
        EXPECT_EQ(c.key.press(), c.key.focused);
        EXPECT_EQ(form.Text2->toPlainText(), c.content);
        EXPECT_EQ(form.pendingContent(), c.content);
        // Holds for the Tab pressed in the title box too: there it moves the focus and types
        // nothing.
        EXPECT_EQ(form.Text1->text(), QString());
    }
    // A tab reaches the next of the columns eight characters apart.
    EXPECT_EQ(form.Text2->tabStopDistance(),
              8 * QFontMetricsF(form.Text2->font()).horizontalAdvance(QLatin1Char('x')));
}

TEST_F(Form2Test, enter_typesALineBreakInTheContentBoxAndClicksTheFocusedConfirmButton) {
    Form2& form = openForm2();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.Text1, QStringLiteral("t"));
    // Enter in the title box neither adds a character nor confirms: the title stays "t" and no
    // message box has appeared by the check below.
    QTest::keyClick(form.Text1, Qt::Key_Return);
    QTest::keyClicks(form.Text2, QStringLiteral("a"));
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QTest::keyClick(form.Text2, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(form.Text2, QStringLiteral("b"));
    // Shift+Enter looks like a line break too, so it is one (not a U+2028 the file refuses).
    QTest::keyClick(form.Text2, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form.Text2, QStringLiteral("c"));
    EXPECT_EQ(form.pendingTitle(), QStringLiteral("t"));
    // The main Enter and the keypad's give two breaks after a, hence one empty line; Shift+Enter
    // gives the single break between b and c.
    EXPECT_EQ(form.pendingContent(), QStringLiteral("a\r\n\r\nb\r\nc"));
    EXPECT_TRUE(messages().empty());

    // No turns down the restart the success question offers, so the file is read within the same
    // run.
    m_run.dialogs.messageAnswers = {platform::Button::No};
    form.Command1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Command1, Qt::Key_Return);
    EXPECT_EQ(messageTexts(), QStringList{successQuestion()});
    // The old bytes stay as they were, and the entry follows after a CRLF. Its empty line is
    // stored as one space: "a\r\n\r\nb" is written as "a\r\n \r\nb".
    EXPECT_EQ(libraryBytes(), std::string(library) + "\r\n----------t\r\na\r\n \r\nb\r\nc\r\n");
}

TEST_F(Form2Test, openingWhileOpen_showsTheSameWindowWithItsBoxesAsTheyAre) {
    Form2* first = &typeEntry(QStringLiteral("t"), QStringLiteral("c"));
    first->hide();  // as good as behind the main window
    Form2* second = &openForm2();
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->Text1->text(), QStringLiteral("t"));
    EXPECT_EQ(second->Text2->toPlainText(), QStringLiteral("c"));
    int windows = 0;
    // Equal pointers would not reveal a second window left beside the first, so the top-level
    // widgets are counted by object name.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        windows += widget->objectName() == QStringLiteral("Form2");
    EXPECT_EQ(windows, 1);
}

TEST_F(Form2Test, closingWithoutConfirming_writesNothingAndReopensEmpty) {
    typeEntry(QStringLiteral("t"), QStringLiteral("c"));
    closeForm2();
    Form2& form = openForm2();
    EXPECT_EQ(form.Text1->text(), QString());
    EXPECT_EQ(form.Text2->toPlainText(), QString());
    // The pending texts are read apart from the boxes, so text left over from the closed window
    // would show here even with both boxes empty.
    EXPECT_EQ(form.pendingTitle(), QString());
    EXPECT_EQ(form.pendingContent(), QString());
    EXPECT_EQ(form.focusWidget(), form.Text1);
    EXPECT_EQ(libraryBytes(), library);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Form2Test, typing_pendingTextsFollowTheBoxesWithCrLfLines) {
    Form2& form = openForm2();
    QTest::keyClicks(form.Text1, QStringLiteral("ab"));
    EXPECT_EQ(form.pendingTitle(), QStringLiteral("ab"));
    // Deleting has to reach the pending title as typing does.
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    EXPECT_EQ(form.pendingTitle(), QStringLiteral("a"));

    QTest::keyClicks(form.Text2, QStringLiteral("a1"));
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QTest::keyClicks(form.Text2, QStringLiteral("a2"));
    EXPECT_EQ(form.pendingContent(), QStringLiteral("a1\r\na2"));
    form.Text2->clear();
    // An emptied box gives an empty text, not a lone CRLF.
    EXPECT_EQ(form.pendingContent(), QString());
}

// A paste brings line breaks of any kind; the title box keeps none of them.
TEST_F(Form2Test, pasteWithLineBreaks_titleBoxDropsThemAndContentBoxUsesCrLf) {
    Form2& form = openForm2();
    // CRLF, LF, CR and a CRLF at the very end: a break inside the text and one after it are both
    // covered.
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb\nc\rd\r\n"));
    QTest::keyClicks(form.Text1, QStringLiteral("<>"));
    // Between < and >, so that the paste has text on both sides to keep.
    form.Text1->setCursorPosition(1);
    form.Text1->paste();
    EXPECT_EQ(form.Text1->text(), QStringLiteral("<abcd>"));
    // The cursor stands after what was really inserted: 1 + 4 letters, with the dropped breaks not
    // counted.
    EXPECT_EQ(form.Text1->cursorPosition(), 5);
    EXPECT_EQ(form.pendingTitle(), QStringLiteral("<abcd>"));

    form.Text2->paste();
    // Each break becomes exactly one CRLF: the CRLF after a is not doubled, and the one at the end
    // stays.
    EXPECT_EQ(form.pendingContent(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
}

// QLineEdit's own limit would cut a long paste without a word.
TEST_F(Form2Test, pasteOfALongTitle_keepsEveryCharacter) {
    Form2& form = openForm2();
    // Above 32767, the length a QLineEdit allows by default.
    const QString title(40000, u'x');
    QApplication::clipboard()->setText(title);
    form.Text1->paste();
    EXPECT_EQ(form.pendingTitle(), title);
}

}  // namespace
