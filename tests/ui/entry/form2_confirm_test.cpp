// The confirm sequence: checks, the bytes appended, the restart offer and every failure.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListView>

#include <cerrno>
#include <filesystem>

#include "form2_fixture.h"
#include "ui/common/content_view.h"
#include "ui/main/title_list_model.h"

namespace {

using platform::Button;
using platform::Buttons;

// Title and content rows of the main window's table, in slot order.
std::vector<std::pair<std::u16string, std::u16string>> entries(Form1& form) {
    // Titles and contents are parallel arrays, so one slot number picks both halves of an entry.
    // Contents come back as stored in the table, with a CR LF before each line: the line "x1"
    // reads as "\r\nx1".
    std::vector<std::pair<std::u16string, std::u16string>> result;
    const quarnel::EntryTable& table = form.entryTable();
    for (std::int32_t i = 0; i < table.entryCount(); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        result.emplace_back(table.titles()[slot], table.contents()[slot]);
    }
    return result;
}

// The first row leaves both boxes empty and expects the title's message alone, which fixes the
// order of the checks: the content is looked at only once the title has passed.
TEST_F(Form2Test, emptyBoxes_refusedTitleFirstWithNothingWrittenAndTextsKept) {
    const struct {
        QString title, content, message;
    } cases[] = {
        {{}, {}, QStringLiteral("标题不可为空！")},
        {{}, QStringLiteral("c"), QStringLiteral("标题不可为空！")},
        {QStringLiteral("t"), {}, QStringLiteral("内容不可为空！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " for title " + c.title.toStdString());
        // Drops every recorded dialog but the first, so that the count of messages below covers
        // this row alone and not the rows before it.
        m_run.dialogs.shown.resize(1);
        Form2& form = typeEntry(c.title, c.content);
        confirm(form);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, c.message);
        EXPECT_EQ(messages()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(messages()[0].buttons, Buttons::Ok);
        EXPECT_EQ(libraryBytes(), library);
        // An assertion rather than an expectation, because the lines after it read the boxes
        // through `form`, which needs the window to be still there.
        ASSERT_TRUE(form2Open());
        EXPECT_EQ(form.Text1->text(), c.title);
        EXPECT_EQ(form.Text2->toPlainText(), c.content);
    }
}

// An entry is appended as CR LF, ten hyphens and the title, then each content line, all ended by
// CR LF. In the second row "a1\n\n  a2\n" has four lines: "a1", a blank one written as a single
// space, "  a2", and the empty last one, which stays empty and so leaves a bare CR LF at the end.
// The fourth row's title bytes are CP936, not UTF-8.
TEST_F(Form2Test, confirm_appendsTheExactBytesAndAsksToRestart) {
    const struct {
        const char* scenario;
        QString title, content;
        std::string_view appended;
    } cases[] = {
        {"one line", QStringLiteral("A"), QStringLiteral("a1"), "\r\n----------A\r\na1\r\n"},
        {"several lines as CR LF, the blank one inside kept as a space", QStringLiteral("A"),
         QStringLiteral("a1\n\n  a2\n"), "\r\n----------A\r\na1\r\n \r\n  a2\r\n\r\n"},
        {"blanks pass as typed", QStringLiteral("   "), QStringLiteral(" "),
         "\r\n----------   \r\n \r\n"},
        {"Chinese in the code page", QStringLiteral("标题"), QStringLiteral("内容"),
         "\r\n----------\xB1\xEA\xCC\xE2\r\n\xC4\xDA\xC8\xDD\r\n"},
        {"a title of hyphens", QStringLiteral("-x"), QStringLiteral("c"),
         "\r\n-----------x\r\nc\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_run.dialogs.shown.resize(1);
        // The library is not reset between rows, so each row compares with the file as the row
        // before left it.
        const std::string before = libraryBytes();
        confirm(typeEntry(c.title, c.content));
        EXPECT_EQ(libraryBytes(), before + std::string(c.appended));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, successQuestion());
        EXPECT_EQ(messages()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(messages()[0].buttons, Buttons::YesNo);
        EXPECT_FALSE(form2Open());  // answered No
    }
}

// Covers the whole path after a No: the running main window goes on with the table it read at its
// start, while the file already holds the new entries, which show up only after a restart.
TEST_F(Form2Test, answerNo_closesKeepsTheListAndTheNextStartReadsBothEntriesLast) {
    Form1& main = Form1::instance();
    main.selectRow(0);
    confirm(typeEntry(QStringLiteral("A"), QStringLiteral("a1\na2")));
    EXPECT_FALSE(form2Open());
    // Still only X: the append goes to the file and not to the list. The selected entry's text
    // must stay on view too.
    EXPECT_EQ(main.titleModel().rowCount(), 1);
    EXPECT_EQ(main.Text1->toPlainText(), QStringLiteral("\nx1"));
    EXPECT_TRUE(m_run.system.started.empty());
    EXPECT_EQ(m_run.system.endRunCalls, 0);

    // A window opened after a confirmed entry starts with an empty title, so nothing of A can slip
    // into B.
    Form2& second = openForm2();
    EXPECT_EQ(second.Text1->text(), QString());
    confirm(typeEntry(QStringLiteral("B"), QStringLiteral("b1")));
    EXPECT_EQ(libraryBytes(),
              std::string(library) + "\r\n----------A\r\na1\r\na2\r\n\r\n----------B\r\nb1\r\n");

    Form1& next = restart();
    using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
    // New entries follow the old one in the order they were confirmed. The blank line in the file
    // between A and B comes from the CR LF that opens each appended entry, and it must not turn up
    // as a last line of A's content.
    EXPECT_EQ(entries(next),
              (Entries{{u"X", u"\r\nx1"}, {u"A", u"\r\na1\r\na2"}, {u"B", u"\r\nb1"}}));
}

// The fake system only records the program's path and counts the calls to end the run, so the test
// can go on after a Yes and look at both.
TEST_F(Form2Test, answerYes_startsQuarnelFromTheProgramFolderAndEndsTheRun) {
    m_run.dialogs.messageAnswers = {Button::Yes};
    confirm(typeEntry(QStringLiteral("A"), QStringLiteral("a1")));
    // The path is built from the program's folder, not from the current one, and the file name
    // takes the ending the platform gives its programs.
    const std::filesystem::path expected = m_run.system.programFolder() / (std::string("Quarnel") +
#ifdef _WIN32
                                                                           ".exe"
#else
                                                                           ""
#endif
                                                                          );
    EXPECT_EQ(m_run.system.started, std::vector<std::filesystem::path>{expected});
    EXPECT_EQ(m_run.system.endRunCalls, 1);
    // The restart question is the only box: a start that works is not reported.
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(libraryBytes(), std::string(library) + "\r\n----------A\r\na1\r\n");
}

// The entry is in the file before the restart is tried, so a failed start must not read as a
// failed save. The second box has to say that the code is saved, give the system's reason and the
// program's full path, and ask the user to start it by hand.
TEST_F(Form2Test, restartCannotStart_saysTheEntryIsSavedClosesAndTheRunGoesOn) {
    m_run.dialogs.messageAnswers = {Button::Yes};
    m_run.system.startSucceeds = false;
    m_run.system.startFailureReason = QStringLiteral("权限不够");
    confirm(typeEntry(QStringLiteral("A"), QStringLiteral("a1")));
    EXPECT_EQ(m_run.system.started.size(), 1u);
    // Ending the run here would leave the user with no running program at all.
    EXPECT_EQ(m_run.system.endRunCalls, 0);
    ASSERT_EQ(messages().size(), 2u);
    const QString& text = messages()[1].text;
    EXPECT_TRUE(text.contains(QStringLiteral("这条代码已经保存"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("权限不够"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("手动启动"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdU16String(m_run.system.started[0].u16string())));
    EXPECT_EQ(messages()[1].buttons, Buttons::Ok);
    EXPECT_FALSE(form2Open());
    EXPECT_EQ(libraryBytes(), std::string(library) + "\r\n----------A\r\na1\r\n");
}

TEST_F(Form2Test, contentLineOfTenHyphens_askedFirstNoKeepsTheWindowYesAppends) {
    const QString content = QStringLiteral("a1\n----------b\n----------c");
    Form2& form = typeEntry(QStringLiteral("A"), content);
    confirm(form);  // the fake answers No
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("第2行")))
        << messages()[0].text.toStdString();
    EXPECT_EQ(messages()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(messages()[0].buttons, Buttons::YesNo);
    // No leaves the file and the typed text alone, so the same window can be confirmed again
    // below.
    EXPECT_EQ(libraryBytes(), library);
    ASSERT_TRUE(form2Open());
    EXPECT_EQ(form.Text2->toPlainText(), content);

    // Two answers for two questions, in the order they come up: Yes to the hyphen lines, then No
    // to the restart. The lines are then appended unchanged.
    m_run.dialogs.messageAnswers = {Button::Yes, Button::No};
    confirm(form);
    EXPECT_EQ(libraryBytes(),
              std::string(library) + "\r\n----------A\r\na1\r\n----------b\r\n----------c\r\n");
    EXPECT_EQ(messageTexts().last(), successQuestion());
    EXPECT_FALSE(form2Open());
}

// Nine hyphens, a space before eleven, and a letter before ten: none of these opens a line with
// ten hyphens, so the restart question must be the only box.
TEST_F(Form2Test, nearMissHyphenLines_areNotAskedAbout) {
    confirm(
        typeEntry(QStringLiteral("A"), QStringLiteral("---------9\n -----------\nx----------")));
    EXPECT_EQ(messageTexts(), QStringList{successQuestion()});
}

TEST_F(Form2Test, characterTheCodePageCannotStore_namedNothingWrittenTextsKept) {
    const struct {
        QString title, content, where;
    } cases[] = {
        {QStringLiteral("a😀"), QStringLiteral("c"),
         QStringLiteral("标题的第2个字符“😀”（U+1F600）")},
        {QStringLiteral("t"), QStringLiteral("ab\nc😀d"),
         QStringLiteral("内容第2行的第2个字符“😀”（U+1F600）")},
        {QStringLiteral("t"), QStringLiteral("😀\n\n\u00E9"),
         QStringLiteral("内容第1行的第1个字符“😀”（U+1F600）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        m_run.dialogs.shown.resize(1);
        Form2& form = typeEntry(c.title, c.content);
        confirm(form);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].text.startsWith(c.where)) << messages()[0].text.toStdString();
        EXPECT_EQ(messages()[0].buttons, Buttons::Ok);
        // The title and content are checked before the first byte goes out, so a bad character in
        // the content does not leave a lone title line in the file.
        EXPECT_EQ(libraryBytes(), library);
        ASSERT_TRUE(form2Open());
        EXPECT_EQ(form.Text1->text(), c.title);
        EXPECT_EQ(form.Text2->toPlainText(), c.content);
    }
}

// The boxes hand over what the user typed: a plain-text conversion would save a no-break
// space as a space and a line or paragraph separator as a line break, without a word.
TEST_F(Form2Test, noBreakSpaceOrLineSeparatorTypedOrPasted_refusedLikeAnyUnencodable) {
    const struct {
        const char* scenario;
        QChar character;
        bool intoTitle, paste;
        QString where;
    } cases[] = {
        {"no-break space typed into the content", QChar(0x00A0), false, false,
         QStringLiteral("内容第1行的第2个字符“\u00A0”（U+00A0）")},
        {"line separator pasted into the content", QChar(0x2028), false, true,
         QStringLiteral("内容第1行的第2个字符“\u2028”（U+2028）")},
        {"paragraph separator pasted into the content", QChar(0x2029), false, true,
         QStringLiteral("内容第1行的第2个字符“\u2029”（U+2029）")},
        {"paragraph separator typed into the content", QChar(0x2029), false, false,
         QStringLiteral("内容第1行的第2个字符“\u2029”（U+2029）")},
        {"no-break space pasted into the content", QChar(0x00A0), false, true,
         QStringLiteral("内容第1行的第2个字符“\u00A0”（U+00A0）")},
        {"no-break space typed into the title", QChar(0x00A0), true, false,
         QStringLiteral("标题的第2个字符“\u00A0”（U+00A0）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_run.dialogs.shown.resize(1);
        // The other box holds an ordinary text; the tested one starts empty.
        Form2& form =
            c.intoTitle ? typeEntry({}, QStringLiteral("c")) : typeEntry(QStringLiteral("t"), {});
        // The character under test sits between two plain ones, which is why each row expects
        // position 2 and why a lost or replaced character would show in the comparison below.
        const QString typed = QStringLiteral("a") + c.character + QStringLiteral("b");
        // The two boxes are of different classes; the cast gives both branches the common type
        // QWidget*.
        QWidget* const box = c.intoTitle ? static_cast<QWidget*>(form.Text1) : form.Text2;
        // Pasting and typing reach a box by different routes, and either could convert the
        // character on its own, so the content box is tried with both.
        if (c.paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keySequence(box, QKeySequence::Paste);
        } else {
            // As an input method types it: QTest's key clicks know only Latin-1.
            for (const QChar ch : typed) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(box, &press);
            }
        }
        // Checked before confirming, so that a box that changes the text is told apart from a
        // check that misses the character.
        EXPECT_EQ(c.intoTitle ? form.pendingTitle() : form.pendingContent(), typed);
        confirm(form);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].text.startsWith(c.where)) << messages()[0].text.toStdString();
        EXPECT_EQ(libraryBytes(), library);
        ASSERT_TRUE(form2Open());
        // The refused text is still in the window; closing it keeps that text out of the next row.
        closeForm2();
    }
}

// After any failed append the library must hold its old bytes, even when part of the entry had
// gone out. Seven bytes are fewer than the twelve of the opening CR LF and hyphens, so that write
// stops inside the title line. The row that removes the folder has to stay last, since the others
// need the library.
TEST_F(Form2Test, appendFails_reportsFileAndReasonKeepsFileAndTypedText) {
    const std::filesystem::path folder = m_run.system.programFolder();
    const struct {
        const char* scenario;
        std::function<void()> breakIt;
        QString reason;
        std::string fileAfter;  // "" when the folder is gone
    } cases[] = {
        {"disk full at once", [] { quarnel::testing::failWritesAfter(0); },
         QStringLiteral("磁盘空间不足"), std::string(library)},
        {"disk full part-way", [] { quarnel::testing::failWritesAfter(7); },
         QStringLiteral("磁盘空间不足"), std::string(library)},
        {"write refused", [] { quarnel::testing::failWritesAfter(0, EACCES); },
         QStringLiteral("没有访问该文件的权限"), std::string(library)},
        {"folder gone", [&] { std::filesystem::remove_all(folder); }, QStringLiteral("文件不存在"),
         std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_run.dialogs.shown.resize(1);
        Form2& form = typeEntry(QStringLiteral("标题"), QStringLiteral("a1\na2"));
        // Broken only after the window is open and filled, so that the confirm alone meets the
        // fault.
        c.breakIt();
        confirm(form);
        // Cleared before the assertions: a failed ASSERT leaves the test at once, and the fault,
        // shared by the whole process, would then hit the tests after it.
        quarnel::testing::clearWriteFault();

        ASSERT_EQ(messages().size(), 1u);
        const QString text = messages()[0].text;  // a copy: messages() is a temporary
        EXPECT_TRUE(text.contains(QStringLiteral("代码记录文档.txt"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("没有保存"))) << text.toStdString();
        // With the folder gone there is no file to read, which the row expects as an empty string.
        EXPECT_EQ(libraryBytes(), c.fileAfter);
        ASSERT_TRUE(form2Open());
        EXPECT_EQ(form.pendingTitle(), QStringLiteral("标题"));
        // pendingContent gives line breaks as CR LF, so the typed "a1\na2" comes back with a CR
        // added.
        EXPECT_EQ(form.pendingContent(), QStringLiteral("a1\r\na2"));
    }
}

// Never "not saved" with the entry in the file: a close that fails after the flush, and
// another running copy that keeps the library's write lock beyond the wait.
TEST_F(Form2Test, appendOutcomeUncertainOrBlocked_saysWhatBecameOfTheEntry) {
    // Every copy locks the library's folder before it writes.
    const std::filesystem::path lockName = m_run.system.programFolder();
    // The descriptor that holds the lock; -1 while no row has taken it.
    int held = -1;
    const struct {
        const char* scenario;
        std::function<void()> breakIt;
        QString says;
        bool entryInFile;
    } cases[] = {
        {"close fails after the flush",
         [] { quarnel::testing::failStep(quarnel::testing::Step::Close, EIO); },
         QStringLiteral("可能已经保存"), true},
        {"another copy holds the lock",
         [&] {
             held = ::open(lockName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             // flock belongs to the open file description, so this separate open conflicts with
             // the program's own lock even inside one process and can stand in for another running
             // copy.
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
         },
         QStringLiteral("另一个正在运行的Quarnel正在写入这个文件"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_run.dialogs.shown.resize(1);
        // Read anew for each row, because the first row's entry does end up in the file.
        const std::string before = libraryBytes();
        Form2& form = typeEntry(QStringLiteral("T"), QStringLiteral("c"));
        c.breakIt();
        confirm(form);
        quarnel::testing::clearWriteFault();
        // Lets the lock go before the assertions can leave the test, and sets `held` back to -1 so
        // that it is not closed twice.
        if (held >= 0) ::close(std::exchange(held, -1));

        ASSERT_EQ(messages().size(), 1u);
        const QString text = messages()[0].text;  // a copy: messages() is a temporary
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        // Two booleans that must differ: "not saved" has to appear exactly when the entry is
        // missing from the file.
        EXPECT_NE(text.contains(QStringLiteral("没有保存")), c.entryInFile) << text.toStdString();
        EXPECT_EQ(libraryBytes(), c.entryInFile ? before + "\r\n----------T\r\nc\r\n" : before);
        closeForm2();
    }
}

}  // namespace
