// Changing an entry in place: F2 and the list's 修改 open the new-entry window filled; its
// confirm rewrites the library with the entry at its place, and the list and the content view
// show it at once. Blank lines typed into a content survive the next start.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "fresh_start.h"
#include "more_panel.h"
#include "ui/common/content_view.h"
#include "ui/entry/form2.h"
#include "ui/entry/title_box.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

namespace {

using platform::Button;

// 0 A with a stored blank line, 1 B, 2 an empty title.
constexpr std::string_view kLibrary =
    "----------A\r\na1\r\n \r\na2\r\n----------B\r\nb1\r\n----------\r\nlost\r\n";

// Drives a change from the list to the file: openOn() selects a row and presses F2, retype()
// replaces what Form2 was filled with, and a click on Command1 confirms. The outcome is then read
// from the file, the list's model and the content view, which have to agree. Message boxes collect
// in run.dialogs.shown over the whole run, so a test notes the size of that list before an action
// and hands it to messagesSince().
class Change : public ::testing::Test {
  protected:
    void SetUp() override {
        form = &run.open(kLibrary);
        form->show();
        // The tests press F2 and Delete in the list, which needs an active window to hold the
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // TearDown() runs before the fixture's members are destroyed, so a window kept open by a
    // refused change is closed while the program of `run` still exists.
    void TearDown() override { more_panel::close<Form2>(); }

    QString row(int i) const { return form->List1->model()->index(i, 0).data().toString(); }
    std::string libraryBytes() {
        return run.readFile(run.system.programFolder() / u"代码记录文档.txt");
    }
    // `from` is the size of the list before the action, so the start-up question and earlier
    // messages are left out and an action without a message gives an empty list.
    QStringList messagesSince(std::size_t from) const {
        QStringList texts;
        for (std::size_t i = from; i < run.dialogs.shown.size(); ++i)
            texts << run.dialogs.shown[i].text;
        return texts;
    }
    // Returns null when no action of the list has exactly this text; the caller has to check
    // before it triggers the action.
    QAction* menuAction(const QString& text) const {
        for (QAction* action : form->List1->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Opens the window on row `i` with F2 in the list.
    Form2& openOn(int i) {
        form->selectRow(i);
        form->List1->setFocus();
        QTest::keyClick(form->List1, Qt::Key_F2);
        // ASSERT_ macros need a function that returns void, and this one owes its caller a
        // reference. Without a window there is none to return, so the failure is recorded and the
        // process ends.
        if (!Form2::hasInstance()) {
            ADD_FAILURE() << "F2 opened no window";
            std::abort();
        }
        return Form2::instance();
    }
    static void retype(Form2& window, const QString& title, const QString& content) {
        window.Text1->setText(title);
        window.Text2->setPlainText(content);
    }

    FreshStart run;
    // Points to the window of the first start and does not own it. After Form1::destroyInstance()
    // a test has to go on with the reference that run.start() returns.
    Form1* form = nullptr;
};

TEST_F(Change, f2AndTheMenu_openTheWindowFilledWithTheEntryItsBlankLineEmpty) {
    QAction* change = menuAction(QStringLiteral("修改"));
    ASSERT_NE(change, nullptr);
    const QList<QAction*> actions = form->List1->actions();
    EXPECT_EQ(actions.indexOf(change), actions.indexOf(menuAction(QStringLiteral("复制内容"))) + 1);
    // Both ways in have to give the same filled window, so one set of checks serves both.
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "menu" : "F2");
        Form2* window = nullptr;
        if (byMenu) {
            form->selectRow(0);
            change->trigger();
            ASSERT_TRUE(Form2::hasInstance());
            window = &Form2::instance();
        } else {
            window = &openOn(0);
        }
        EXPECT_TRUE(window->changesEntry());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("修改一条代码"));
        EXPECT_EQ(window->Command1->text(), QStringLiteral("确认修改"));
        EXPECT_EQ(window->Text1->text(), QStringLiteral("A"));
        // The stored middle line is a single space and is shown empty. The box also starts
        // directly with a1, without the line break the content view puts first.
        EXPECT_EQ(window->Text2->toPlainText(), QStringLiteral("a1\n\na2"));
        // A window still open would only be shown again and not filled, so the one opened by F2
        // has to go before the menu is tried.
        more_panel::close<Form2>();
    }
}

TEST_F(Change, confirm_rewritesTheEntryAtItsPlaceAndShowsItAtOnce) {
    Form2& window = openOn(1);
    retype(window, QStringLiteral("B2"), QStringLiteral("new 1\n\nnew 2"));
    const std::size_t before = run.dialogs.shown.size();
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    EXPECT_EQ(messagesSince(before), QStringList());  // no message, no restart offer
    EXPECT_TRUE(run.system.started.empty());
    // The closed window is deleted through a deferred event; until that is delivered,
    // hasInstance() would still report it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form2::hasInstance());
    // The whole file is rewritten, so the untouched entries change their form too: each content is
    // written after an empty line, and "A\r\na1" becomes "A\r\n\r\na1". The new blank line is
    // stored as one space, like the one in A.
    EXPECT_EQ(libraryBytes(),
              "----------A\r\n\r\na1\r\n \r\na2\r\n----------B2\r\n\r\nnew 1\r\n \r\nnew 2\r\n"
              "----------\r\n\r\nlost\r\n");
    EXPECT_EQ(row(1), QStringLiteral("B2"));
    EXPECT_EQ(form->selectedRow(), 1);
    EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nnew 1\n\nnew 2"));
    // The next start reads what the window showed.
    Form1::destroyInstance();
    Form1& next = run.start();
    next.selectRow(1);
    // Still one leading line break, although the file now has an empty line after the title:
    // rewriting and reading again does not make the content grow.
    EXPECT_EQ(next.Text1->toPlainText(), QStringLiteral("\nnew 1\n\nnew 2"));
}

TEST_F(Change, theChecksOfAdding_refuseWithTheWindowKeptAndNothingWritten) {
    const struct {
        const char* what;
        QString title, content;
        QString message;
    } cases[] = {
        {"empty title", QString(), QStringLiteral("c"), QStringLiteral("标题不可为空！")},
        {"empty content", QStringLiteral("t"), QString(), QStringLiteral("内容不可为空！")},
        {"a character GBK lacks", QStringLiteral("t"), QStringLiteral("x\u20A9"),
         QStringLiteral("内容第1行的第2个字符")},
        {"a title-like line, answered No", QStringLiteral("t"), QStringLiteral("----------x"),
         QStringLiteral("内容的第1行以十个连字符")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Form2& window = openOn(1);
        retype(window, c.title, c.content);
        const std::size_t before = run.dialogs.shown.size();
        // No answer is set in this test, so the question about the title-like line gets the fake's
        // No, which refuses like the other checks.
        QTest::mouseClick(window.Command1, Qt::LeftButton);
        const QStringList shown = messagesSince(before);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        EXPECT_TRUE(Form2::hasInstance());
        // Even a rewrite with the same entries would add an empty line after each title, so equal
        // bytes prove that nothing was written.
        EXPECT_EQ(libraryBytes(), kLibrary);
        EXPECT_EQ(row(1), QStringLiteral("B"));
        more_panel::close<Form2>();
    }
}

TEST_F(Change, deletedAndEmptyRows_cannotBeChanged) {
    run.dialogs.messageAnswers = {Button::Yes};
    form->selectRow(0);
    QTest::keyClick(form->List1, Qt::Key_Delete);  // the delete command, answered Yes
    // The deleted row stays in the list as an empty one, so the entry without a title is still row
    // 2. Both have an empty title and get the same refusal.
    for (const int i : {0, 2}) {
        SCOPED_TRACE(i);
        const std::size_t before = run.dialogs.shown.size();
        form->selectRow(i);
        QTest::keyClick(form->List1, Qt::Key_F2);
        EXPECT_EQ(messagesSince(before),
                  QStringList{QStringLiteral("该条已被删除或没有标题，无法修改！")});
        EXPECT_FALSE(Form2::hasInstance());
    }
}

TEST_F(Change, rowDeletedWhileTheWindowIsOpen_refusedAndTheRowStaysDeleted) {
    Form2& window = openOn(1);
    run.dialogs.messageAnswers = {Button::Yes};
    form->selectRow(1);
    QTest::keyClick(form->List1, Qt::Key_Delete);
    // The deletion itself rewrites the file, so the state after it, and not kLibrary, is what the
    // refused change must leave alone.
    const std::string deleted = libraryBytes();
    retype(window, QStringLiteral("B2"), QStringLiteral("b2"));
    const std::size_t before = run.dialogs.shown.size();
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    // The row was still good when F2 opened the window, so the check has to be made again on
    // confirming; otherwise the change would bring a deleted entry back.
    EXPECT_EQ(messagesSince(before),
              QStringList{QStringLiteral("该条已被删除或没有标题，无法修改！")});
    EXPECT_EQ(libraryBytes(), deleted);
    EXPECT_EQ(row(1), QString());
}

TEST_F(Change, failedRewrite_saysSoAndLeavesTheFileAndTheRowAsTheyWere) {
    Form2& window = openOn(1);
    const std::string outside = "----------Z\r\nz\r\n";
    // Another program replaced the library, as editors save.
    const auto path = run.system.programFolder() / u"代码记录文档.txt";
    const auto written = run.writeFile(u"other.txt", outside);
    // The rename puts a different file under the library's name instead of writing into the old
    // one. The program has not read its entry Z, and a rewrite from the table would lose it.
    std::filesystem::rename(written, path);
    retype(window, QStringLiteral("B2"), QStringLiteral("b2"));
    const std::size_t before = run.dialogs.shown.size();
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    const QStringList shown = messagesSince(before);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("无法把修改写入文件：")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("修改没有保存"))) << shown[0].toStdString();
    EXPECT_TRUE(Form2::hasInstance());  // what was typed is kept
    EXPECT_EQ(libraryBytes(), outside);
    // List and view go on showing the old entry, because the new text reached no file.
    EXPECT_EQ(row(1), QStringLiteral("B"));
    EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("\nb1"));
}

TEST_F(Change, whileTheWindowIsOpen_f2OnlyShowsIt) {
    Form2& adding = more_panel::open<Form2>(&Form1::Command7);
    adding.Text1->setText(QStringLiteral("typed"));
    form->selectRow(1);
    // Called directly, while the window for a new entry is open with a title typed into it.
    // Filling that window with row 1 would lose the title, so it stays in its adding mode.
    form->changeSelectedEntry();
    EXPECT_FALSE(Form2::instance().changesEntry());
    EXPECT_EQ(Form2::instance().Text1->text(), QStringLiteral("typed"));
}

TEST(ChangeLongLines, aLineTooLongForTheBoxes_refusedWithoutOpeningTheWindow) {
    FreshStart run;
    // One character over the 100000 that the message names, so this is the shortest line refused.
    Form1& form =
        run.open("----------A\r\n" + std::string(100001, 'x') + "\r\n----------B\r\nb\r\n");
    form.selectRow(0);
    form.changeSelectedEntry();
    EXPECT_FALSE(Form2::hasInstance());
    // The start-up question and the refusal.
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    EXPECT_EQ(run.dialogs.shown.back().text,
              QStringLiteral("这条代码有超过 100000 个字符的行，无法在窗口中修改。"));
    // The limit counts for the chosen entry alone: B can be changed although A in the same library
    // cannot.
    form.selectRow(1);
    form.changeSelectedEntry();
    EXPECT_TRUE(Form2::hasInstance());
    more_panel::close<Form2>();
}

TEST(BlankLines, typedIntoAnEntry_surviveTheNextStartShownAndCopiedEmpty) {
    FreshStart run;
    Form1& form = run.open("----------X\r\nx\r\n");
    Form2& window = more_panel::open<Form2>(&Form1::Command7);
    window.Text1->setText(QStringLiteral("def"));
    window.Text2->setPlainText(QStringLiteral("def f():\n\n    return 1\n"));
    run.dialogs.messageAnswers = {Button::No};  // no restart
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    more_panel::close<Form2>();
    Form1::destroyInstance();
    Form1& next = run.start();
    // The blank line typed into the content neither ended the entry nor began another.
    ASSERT_EQ(next.entryTable().entryCount(), 2);
    next.selectRow(1);
    // The blank line inside is back, while the line break typed at the very end is not part of the
    // content after a restart.
    EXPECT_EQ(next.Text1->toPlainText(), QStringLiteral("\ndef f():\n\n    return 1"));
    next.copySelectedContent();
#ifdef Q_OS_WIN
    // The copy has neither the view's leading line break nor the space that stands for the blank
    // line in the file; only the kind of line break differs between the platforms.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("def f():\r\n\r\n    return 1"));
#else
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("def f():\n\n    return 1"));
#endif
    (void)form;
}

}  // namespace
