// Command5: deleting the selected entry, and every way the rewrite can end.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGroupBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/entry/form2.h"
#include "ui/entry/title_box.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"
#include "write_fault.h"

namespace {

using platform::Button;
using platform::Buttons;
using Titles = std::vector<std::u16string>;

// A, B, an entry whose title line holds no title, C without content.
constexpr std::string_view library =
    "----------A\r\na1\r\n----------B\r\nb1\r\nb2\r\n----------\r\nnt\r\n----------C\r\n";

// Runs each deletion through Command5 with the answer set beforehand in m_run.dialogs, then
// compares the places where it shows: the table by titles(), the list's model by rowText(), the
// content view, and the file by libraryBytes(). Within a run a deleted entry stays in the table as
// a row with an empty title, so the rows after it keep their numbers. Only restart() reads the
// file anew, and there the row is gone and later ones move up.
class DeleteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Form1& form = m_run.open(library);
        form.show();
        form.toggleMorePanel();
    }
    // The fault is not part of the fixture and would outlive a test that an ASSERT ended early,
    // making writes of the next test fail.
    void TearDown() override { quarnel::testing::clearWriteFault(); }

    // Asks for the current window on each call, so the helpers also work after a test has
    // destroyed the first window and opened another.
    static Form1& form() { return Form1::instance(); }
    static void clickDelete() { QTest::mouseClick(form().Command5, Qt::LeftButton); }
    // Takes the window as an argument so that a restarted one can be read as well. Deleted rows
    // are included as empty strings.
    static Titles titles(Form1& f) {
        Titles result;
        for (std::int32_t i = 0; i < f.entryTable().entryCount(); ++i)
            result.emplace_back(f.entryTable().titles()[static_cast<std::size_t>(i)]);
        return result;
    }
    // Read through the model and not the table, so a test notices when the list and the table
    // disagree.
    static QString rowText(int row) {
        const TitleListModel& model = form().titleModel();
        return model.data(model.index(row)).toString();
    }
    std::string libraryBytes() {
        return m_run.readFile(m_run.system.programFolder() / u"代码记录文档.txt");
    }
    // Starts at 1 because the start-up question is at 0. Tests that clear the list between rounds
    // use resize(1) for the same reason.
    QStringList messageTexts() const {
        QStringList texts;
        for (std::size_t i = 1; i < m_run.dialogs.shown.size(); ++i)
            texts << m_run.dialogs.shown[i].text;
        return texts;
    }
    // The old window has to go before the program starts again; references to it, and to its table
    // and model, are not valid afterwards.
    Form1& restart() {
        Form1::destroyInstance();
        Form1& f = m_run.start();
        EXPECT_TRUE(f.libraryOpen());
        return f;
    }

    FreshStart m_run;
};

TEST_F(DeleteTest, yes_blanksTheRowAndViewRewritesWithoutTheEntryAndRepaintsOneRow) {
    form().selectRow(1);
    // Makes the isHidden() check below mean something: the view was visible, and the deletion hid
    // it.
    ASSERT_TRUE(form().Text1->isVisible());
    QSignalSpy reset(&form().titleModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&form().titleModel(), &QAbstractItemModel::dataChanged);
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();

    ASSERT_EQ(m_run.dialogs.shown.size(), 2u);
    EXPECT_EQ(m_run.dialogs.shown[1].text, QStringLiteral("确认要删除？"));
    EXPECT_EQ(m_run.dialogs.shown[1].title, QStringLiteral("提示"));
    EXPECT_EQ(m_run.dialogs.shown[1].buttons, Buttons::YesNo);
    EXPECT_EQ(rowText(1), QString());
    EXPECT_EQ(titles(form()), (Titles{u"A", u"", u"", u"C"}));
    EXPECT_TRUE(form().entryTable().contents()[1].empty());
    EXPECT_EQ(form().Text1->toPlainText(), QString());
    EXPECT_TRUE(form().Text1->isHidden());
    EXPECT_EQ(form().titleModel().rowCount(), 4);
    // A model reset would make the list view drop its selection. The deletion is reported as one
    // dataChanged whose first and last row are both 1.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);

    // The title-less entry keeps its own title line, so it stays an entry.
    EXPECT_EQ(libraryBytes(),
              "----------A\r\n\r\na1\r\n\r\n----------\r\n\r\nnt\r\n----------C\r\n\r\n");
    Form1& next = restart();
    // B's row is gone for good, so the entry without a title moves from row 2 to row 1.
    EXPECT_EQ(titles(next), (Titles{u"A", u"", u"C"}));
    EXPECT_EQ(next.entryTable().contents()[1], u"\r\nnt");
}

TEST_F(DeleteTest, no_changesNothing) {
    form().selectRow(0);
    clickDelete();  // the fake answers No
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("确认要删除？")});
    EXPECT_EQ(titles(form()), (Titles{u"A", u"B", u"", u"C"}));
    EXPECT_EQ(rowText(0), QStringLiteral("A"));
    EXPECT_EQ(form().Text1->toPlainText(), QStringLiteral("\na1"));
    // The bytes are still in the form the test wrote, without the empty lines a rewrite puts after
    // titles, so No wrote nothing.
    EXPECT_EQ(libraryBytes(), library);
}

TEST_F(DeleteTest, noRowSelected_stillAsksAndRewritesTheFileFromTheTable) {
    // Puts a text in the view that belongs to no row, to show that a deletion without a selection
    // leaves the view alone.
    form().setContentText(u"\r\nshown");
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("确认要删除？")});
    EXPECT_EQ(titles(form()), (Titles{u"A", u"B", u"", u"C"}));
    EXPECT_EQ(form().Text1->toPlainText(), QStringLiteral("\nshown"));
    // No entry is missing, yet the bytes differ from `library`: writing the table puts an empty
    // line after each title.
    EXPECT_EQ(libraryBytes(),
              "----------A\r\n\r\na1\r\n----------B\r\n\r\nb1\r\nb2\r\n----------\r\n\r\nnt\r\n"
              "----------C\r\n\r\n");
}

// Two entries with one title: the row the user selected, and so the content on screen, is
// the entry that goes; the other stays in the table, the list and the file.
TEST_F(DeleteTest, duplicateTitles_deletesTheSelectedRowsEntryOnly) {
    // SetUp() has already started a program on the usual library; it has to end before another is
    // opened on different bytes.
    Form1::destroyInstance();
    Form1& f = m_run.open("----------Dup\r\nfirst\r\n----------Dup\r\nsecond\r\n");
    f.show();
    f.toggleMorePanel();
    f.selectRow(0);
    ASSERT_EQ(f.Text1->toPlainText(), QStringLiteral("\nfirst"));
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();
    EXPECT_EQ(titles(f), (Titles{u"", u"Dup"}));
    EXPECT_EQ(f.entryTable().contents()[1], u"\r\nsecond");
    // The lone CRLF at the start is what remains of the first entry.
    EXPECT_EQ(libraryBytes(), "\r\n----------Dup\r\n\r\nsecond\r\n");
    f.selectRow(1);
    EXPECT_EQ(f.Text1->toPlainText(), QStringLiteral("\nsecond"));
}

TEST_F(DeleteTest, emptyLibrary_stillAsksAndYesLeavesAnEmptyFile) {
    Form1::destroyInstance();
    // Two empty lines make no entry, so the table has no rows and no row can be selected.
    Form1& f = m_run.open("\r\n\r\n");
    f.show();
    m_run.dialogs.messageAnswers = {Button::Yes};
    QTest::mouseClick(f.Command5, Qt::LeftButton);
    EXPECT_EQ(m_run.dialogs.shown.back().text, QStringLiteral("确认要删除？"));
    // A rewrite consists of the table's entries; with none, the two empty lines go too and the
    // file has zero bytes.
    EXPECT_EQ(libraryBytes(), "");
}

TEST_F(DeleteTest, emptyRow_saysAlreadyDeletedAndAsksNothing) {
    // Row 2 is empty from the start (no title); row 1 becomes empty by a first deletion.
    m_run.dialogs.messageAnswers = {Button::Yes};
    form().selectRow(1);
    clickDelete();
    const std::string afterFirst = libraryBytes();
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        m_run.dialogs.shown.resize(1);
        // Yes is ready although no question is expected: if one were asked after all, the deletion
        // would go through and the checks below would fail.
        m_run.dialogs.messageAnswers = {Button::Yes};
        form().selectRow(row);
        clickDelete();
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("该条已被删除无需再次删除！")});
        EXPECT_EQ(m_run.dialogs.shown.back().buttons, Buttons::Ok);
        EXPECT_EQ(m_run.dialogs.shown.back().title, QStringLiteral("提示"));
        EXPECT_EQ(titles(form()), (Titles{u"A", u"", u"", u"C"}));
        EXPECT_EQ(libraryBytes(), afterFirst);
    }
    // The refusal goes by the empty title alone and does not touch the content the entry still
    // has.
    EXPECT_EQ(form().entryTable().contents()[2], u"\r\nnt");
}

TEST_F(DeleteTest, afterASameRunAppend_theAppendedEntryStaysInTheFile) {
    QTest::mouseClick(form().Command7, Qt::LeftButton);
    Form2& entry = Form2::instance();
    entry.Text1->setText(QStringLiteral("N"));
    entry.Text2->setPlainText(QStringLiteral("n1"));
    QTest::mouseClick(entry.Command1, Qt::LeftButton);  // restart answered No
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Form2::hasInstance());

    // N is in the file but not yet in the table, which still holds the entries read at the start.
    // A rewrite from the table alone would lose it.
    form().selectRow(0);
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();
    // N keeps the bytes the append wrote, with n1 right after its title line, while the table's
    // entries get an empty line there. A leaves the CRLF at the start.
    EXPECT_EQ(libraryBytes(),
              "\r\n----------B\r\n\r\nb1\r\nb2\r\n----------\r\n\r\nnt\r\n----------C\r\n\r\n"
              "\r\n----------N\r\nn1\r\n");
    EXPECT_EQ(titles(restart()), (Titles{u"B", u"", u"C", u"N"}));
}

TEST_F(DeleteTest, rewriteFails_saysNotSavedLeavesTheFileAndTheRowsShowTheEntriesAgain) {
    const std::filesystem::path path = m_run.system.programFolder() / u"代码记录文档.txt";
    const struct {
        const char* scenario;
        std::function<void()> breakIt;
        // A different row each round, deleted from a table that has to be complete again after the
        // failure before.
        int row;
        QString reason;
        bool askRestart;  // only when this run no longer knows what the file holds
    } cases[] = {
        {"disk full part-way", [] { quarnel::testing::failWritesAfter(20); }, 0,
         QStringLiteral("磁盘空间不足"), false},
        {"changed by another program",
         [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "----------Z\r\n"; }, 3,
         QStringLiteral("被其他程序改动过"), true},
        // Last: the library stays a folder.
        {"check read fails",
         [&] {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         1, QStringLiteral("not an ordinary file"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_run.dialogs.shown.resize(1);
        c.breakIt();
        // Read after breakIt(), so the other program's added Z counts as the state that the failed
        // deletion must preserve.
        const std::string before = libraryBytes();
        form().selectRow(c.row);
        m_run.dialogs.messageAnswers = {Button::Yes};
        clickDelete();
        // Lifted as soon as the click is done, so that a failing check below cannot carry the
        // fault into the next round.
        quarnel::testing::clearWriteFault();

        EXPECT_EQ(libraryBytes(), before);
        EXPECT_EQ(titles(form()), (Titles{u"A", u"B", u"", u"C"}));
        EXPECT_FALSE(rowText(c.row).isEmpty());
        // The start-up question, the confirmation and the failure message; the last is read by
        // index, so the test stops here if it is absent.
        ASSERT_EQ(m_run.dialogs.shown.size(), 3u);
        const QString& text = m_run.dialogs.shown[2].text;
        EXPECT_EQ(m_run.dialogs.shown[2].buttons, Buttons::Ok);
        for (const QString& part :
             {QStringLiteral("代码记录文档.txt"), QStringLiteral("删除没有保存"), c.reason})
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        // Compares both ways: the advice to start again has to appear after a change by another
        // program and must not appear in the other cases.
        EXPECT_EQ(text.contains(QStringLiteral("重新启动")), c.askRestart) << text.toStdString();
    }
}

// A deletion that was not saved is not saved by the next one either: the next deletion
// writes the table, which holds the first entry again.
TEST_F(DeleteTest, rewriteFailsThenAnotherSucceeds_theFirstEntryStaysInTheFile) {
    quarnel::testing::failWritesAfter(20);
    form().selectRow(0);
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();
    // From here writes succeed again, so only the first of the two deletions is lost.
    quarnel::testing::clearWriteFault();
    form().selectRow(1);
    m_run.dialogs.messageAnswers = {Button::Yes};
    clickDelete();
    // Read from the file by a new start: A is there although its deletion was answered Yes, and B
    // is gone.
    EXPECT_EQ(titles(restart()), (Titles{u"A", u"", u"C"}));
}

}  // namespace
