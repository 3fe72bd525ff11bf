// The keys beyond the classic window: Ctrl+F, F3, Ctrl+N, Delete and Ctrl+C in the list,
// the list's context menu, Escape in the font window, and the tooltips that tell them.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "focus_key.h"
#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/search_box.h"
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

namespace {

using platform::Button;

// Slots: 0 an empty title, 1 ABC, 2 xabc, 3 abc (two content lines), 4 ab without content.
constexpr std::string_view library =
    "----------\r\nuntitled\r\n"
    "----------ABC\r\nupper\r\n"
    "----------xabc\r\nlower\r\n"
    "----------abc\r\nline 1\r\n  line 2\r\n"
    "----------ab\r\n";

// The fixture gives each test its own start of the program with the five-entry library open and
// the main window active. Tests send keys to real widgets through press() and then read the
// outcome from the window, the entry table, the clipboard or the recorded dialogs. TearDown
// removes the other windows the test opened.
class Keys : public ::testing::Test {
  protected:
    // Keyboard focus and window shortcuts depend on the active window, so a start without
    // activation ends the test here, before a key press could fail for that reason.
    void SetUp() override {
        form = &run.open(library);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // The entry and font windows are reached through static instances, so one left open would
    // still be there in the next test. The main window is left out of the loop because the fixture
    // still holds it.
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != form) window->close();
        // A window that deletes itself on close only posts a deferred delete, which
        // processEvents() does not carry out outside a running event loop. Sending these events by
        // hand destroys the window before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Reads the current index, which clearSelection() leaves where it was. A test that clears the
    // selection must therefore also count the selected rows or ask selectedRow().
    int selected() const { return form->List1->currentIndex().row(); }
    // Events that the key handler posts, such as repaints, are processed before the test looks at
    // the result.
    void press(QWidget* at, QKeySequence keys) {
        QTest::keySequence(at, keys);
        QCoreApplication::processEvents();
    }

    FreshStart run;
    Form1* form = nullptr;
};

TEST_F(Keys, ctrlF_closesTheMorePanelAndSelectsTheSearchText) {
    form->Text2->setPlainText(QStringLiteral("abc"));
    // Opens the panel so that Ctrl+F has something to close; the next line puts the focus outside
    // the search box, so arriving there is the shortcut's work.
    form->toggleMorePanel();
    form->List1->setFocus();
    press(form->List1, QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(form->Command1->text(), QStringLiteral("更多"));
    EXPECT_TRUE(form->Text2->isVisible());
    EXPECT_FALSE(form->Frame1->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form->Text2);
    EXPECT_EQ(form->Text2->textCursor().selectedText(), QStringLiteral("abc"));
    // Typing replaces the selected "abc". Without the selection the old text would remain next to
    // the new letters.
    QTest::keyClicks(form->Text2, QStringLiteral("xa"));
    EXPECT_EQ(form->Text2->searchText(), u"xa");
}

// The search is a case-sensitive substring match that starts below the selected row. For "ab" the
// matches are rows 2, 3 and 4: from 3 it goes to 4, and from 4 it wraps to 2. "abc" does not match
// ABC in row 1.
TEST_F(Keys, f3_findsTheNextMatchingTitleAfterTheSelectedRowWrappingToTheTop) {
    const struct {
        const char* text;
        int selectedBefore;  // -1: none
        int selectedAfter;
    } cases[] = {
        {"abc", -1, 2},
        {"abc", 2, 3},
        {"abc", 3, 2},  // wraps
        {"ab", 3, 4},
        {"ab", 4, 2},
        {"", 4, 1},     // the empty title is passed over
        {"ABC", 1, 1},  // the only match is the selected row itself
        {"zz", 3, 3},   // nothing found: nothing changes
        {"输入标题查找\n", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.text << "' after row " << c.selectedBefore);
        form->Text2->setPlainText(QString::fromUtf8(c.text));
        // Clears what the previous case selected, so a case with -1 really starts with no selected
        // row.
        form->List1->clearSelection();
        if (c.selectedBefore >= 0) form->selectRow(c.selectedBefore);
        // Kept for the cases that end on the row they began with, where the content view must keep
        // its text too.
        const QString shownBefore = form->Text1->toPlainText();
        press(form->List1, QKeySequence(Qt::Key_F3));
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(form->List1->selectionModel()->selectedRows().size(),
                  c.selectedAfter < 0 ? 0 : 1);
        if (c.selectedAfter == c.selectedBefore) {
            EXPECT_EQ(form->Text1->toPlainText(), shownBefore);
        }
    }
    // From the search box too, where the text is typed.
    form->Text2->setPlainText(QStringLiteral("abc"));
    // Row 2 is the first match for "abc", so the key has to reach row 3. The content shown starts
    // with a line break, and the search text stays as typed.
    form->selectRow(2);
    form->Text2->setFocus();
    press(form->Text2, QKeySequence(Qt::Key_F3));
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nline 1\n  line 2"));
    EXPECT_EQ(form->Text2->searchText(), u"abc");
}

TEST_F(Keys, tab_movesTheFocusOnFromTheSearchBoxAndTheContentViewTypingNothing) {
    // The content view is hidden until an entry is shown, and a hidden widget cannot take the
    // focus.
    form->selectRow(1);  // shows the content view
    form->Text2->setPlainText(QStringLiteral("abc"));
    const FocusKey cases[] = {
        {"Tab in the search box", form->Text2, Qt::Key_Tab, {}, form->Command4},
        {"Shift+Tab in the search box", form->Text2, Qt::Key_Backtab, Qt::ShiftModifier,
         form->List1},
        {"Tab in the content view", form->Text1, Qt::Key_Tab, {}, form->List1},
        {"Shift+Tab in the content view", form->Text1, Qt::Key_Backtab, Qt::ShiftModifier,
         form->Command1},
    };
    for (const FocusKey& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(c.press(), c.focused);
        EXPECT_EQ(form->Text2->searchText(), u"abc");
        EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nupper"));
    }
    // Typed, tabbed to 查找 and pressed with Space: the search runs.
    form->Text2->setFocus(Qt::OtherFocusReason);
    // Space goes to whichever widget has the focus after Tab, so the search runs only if Tab
    // really reached the button. "abc" is then found in xabc, row 2.
    QTest::keyClick(form->Text2, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(selected(), 2);
}

// The cases build on each other and must keep their order. The search selects row 2, which gives
// the delete button an entry to ask about, and Command1 opens the panel that holds the last three
// buttons. The queued No keeps the entry.
TEST_F(Keys, enterOnAFocusedButton_clicksIt) {
    form->Text2->setPlainText(QStringLiteral("abc"));
    run.dialogs.messageAnswers = {Button::No};
    const struct {
        QPushButton* button;
        Qt::Key key;
        std::function<bool()> clicked;
    } cases[] = {
        {form->Command4, Qt::Key_Return, [&] { return selected() == 2; }},
        {form->Command1, Qt::Key_Enter, [&] { return form->Frame1->isVisible(); }},
        {form->Command5, Qt::Key_Return,
         [&] { return run.dialogs.shown.back().text == QStringLiteral("确认要删除？"); }},
        {form->Command6, Qt::Key_Enter, [] { return Form3::hasInstance(); }},
        {form->Command7, Qt::Key_Return, [] { return Form2::hasInstance(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        ASSERT_TRUE(c.button->isVisible());
        c.button->setFocus(Qt::TabFocusReason);
        // Key_Enter is the key on the numeric keypad and is sent with the keypad modifier;
        // Key_Return is the main one.
        QTest::keyClick(c.button, c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(c.clicked());
    }
}

TEST_F(Keys, ctrlN_opensTheNewEntryWindow) {
    press(form->List1, QKeySequence(QStringLiteral("Ctrl+N")));
    ASSERT_TRUE(Form2::hasInstance());
    EXPECT_TRUE(Form2::instance().isVisible());
}

TEST_F(Keys, deleteInTheList_isTheDeleteCommandWithItsQuestion) {
    form->selectRow(2);
    form->List1->setFocus();
    run.dialogs.messageAnswers = {Button::No};
    press(form->List1, QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    EXPECT_EQ(run.dialogs.shown.back().text, QStringLiteral("确认要删除？"));
    // After No the title is untouched. After Yes the slot stays in the table with an empty title,
    // so later rows keep their numbers and row 2 can be asked about again.
    EXPECT_EQ(form->entryTable().titles()[2], u"xabc");

    run.dialogs.messageAnswers = {Button::Yes};
    press(form->List1, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(form->entryTable().titles()[2], u"");
    EXPECT_FALSE(form->Text1->isVisibleTo(form));

    // A deleted row: the command's own refusal.
    press(form->List1, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(run.dialogs.shown.back().text, QStringLiteral("该条已被删除无需再次删除！"));
    // Delete elsewhere is the box's own key.
    form->Text2->setPlainText(QStringLiteral("ab"));
    // With the cursor at the start, Delete removes the "a" of "ab" and leaves "b". The dialog
    // count taken below shows that the list's command did not run as well.
    form->Text2->moveCursor(QTextCursor::Start);
    form->Text2->setFocus();
    const std::size_t shown = run.dialogs.shown.size();
    press(form->Text2, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(form->Text2->searchText(), u"b");
    EXPECT_EQ(run.dialogs.shown.size(), shown);
}

TEST_F(Keys, copyInTheList_putsTheContentWithoutItsLeadingLineBreakOnTheClipboard) {
#ifdef Q_OS_WIN
    // The expected clipboard text joins its lines with the platform's own line ending.
    const QString lineEnd = QStringLiteral("\r\n");
#else
    const QString lineEnd = QStringLiteral("\n");
#endif
    QAction* menuCopy = nullptr;
    // With the ActionsContextMenu policy the list's own actions are its context menu, so
    // triggering the action found here equals choosing it from the menu.
    for (QAction* action : form->List1->actions())
        if (action->text() == QStringLiteral("复制内容")) menuCopy = action;
    ASSERT_NE(menuCopy, nullptr);
    EXPECT_EQ(form->List1->contextMenuPolicy(), Qt::ActionsContextMenu);

    const struct {
        const char* how;
        std::function<void()> copy;
    } ways[] = {
        {"Ctrl+C", [&] { press(form->List1, QKeySequence(QStringLiteral("Ctrl+C"))); }},
        {"the context menu", [&] { menuCopy->trigger(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        form->List1->setFocus();
        form->selectRow(3);
        // A marker text that tells a copy which wrote something from one that did nothing.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        way.copy();
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QStringLiteral("line 1") + lineEnd + QStringLiteral("  line 2"));
        // An entry without content still counts as copied: the marker is replaced by empty text.
        form->selectRow(4);  // no content
        way.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), QString());
        // The current index stays on row 4 here. A copy that went by it instead of the selection
        // would empty the clipboard.
        form->List1->clearSelection();  // nothing selected: the clipboard keeps its text
        QApplication::clipboard()->setText(QStringLiteral("before"));
        way.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

TEST_F(Keys, firstDownWithNothingSelected_selectsTheFirstTitle) {
    form->List1->setFocus();
    // Precondition: opening a library selects nothing, so the first Down must land on row 0 and
    // not skip to row 1.
    ASSERT_EQ(form->selectedRow(), -1);
    press(form->List1, QKeySequence(Qt::Key_Down));
    EXPECT_EQ(form->selectedRow(), 0);
    EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nuntitled"));
    press(form->List1, QKeySequence(Qt::Key_Down));
    EXPECT_EQ(form->selectedRow(), 1);
}

TEST_F(Keys, escape_closesTheFontWindow) {
    Form3::open(*form->Text1);
    Form3& form3 = Form3::instance();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form3));
    // The key goes to a control inside the font window, so Escape has to work while a child has
    // the focus.
    press(form3.Option3, QKeySequence(Qt::Key_Escape));
    // Closing only schedules the deletion; hasInstance() is asked after it has been carried out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form3::hasInstance());
}

TEST_F(Keys, tooltips_tellTheKeysOnTheControlsTheyActOn) {
    // The table below takes the address of the font window's instance, so the window must be open
    // before the table is built.
    Form3::open(*form->Text1);
    const struct {
        QWidget* control;
        QStringList keys;
    } cases[] = {
        {form->List1, {QStringLiteral("Delete"), QStringLiteral("Ctrl+C"), QStringLiteral("F2")}},
        {form->Text2,
         {QStringLiteral("Ctrl+F"), QStringLiteral("F3"), QStringLiteral("Shift+Enter"),
          QStringLiteral("Shift+F3")}},
        {form->Command4, {QStringLiteral("F3")}},
        {form->Command5, {QStringLiteral("Delete")}},
        {form->Command7, {QStringLiteral("Ctrl+N")}},
        {&Form3::instance(), {QStringLiteral("Esc")}},
    };
    for (const auto& c : cases) {
        for (const QString& key : c.keys)
            EXPECT_TRUE(c.control->toolTip().contains(key))
                << c.control->objectName().toStdString() << " " << key.toStdString();
    }
}

}  // namespace
