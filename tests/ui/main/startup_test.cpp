// Start-up: the load handler asks for the library's name, refuses what it cannot open and
// tells the user why; only an opened library lets the window show.
#include <gtest/gtest.h>
#include <QListView>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/module1.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"
#include "write_fault.h"

namespace {

// Titles 快速排序 and 二分查找, with empty lines that the start-up removes.
constexpr std::string_view withEmptyLines =
    "\r\n----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\n\r\nvoid sort();\r\n\r\n"
    "----------\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2\r\n";
constexpr std::string_view compacted =
    "----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\nvoid sort();\r\n"
    "----------\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2\r\n";

const QString missingMessage = QStringLiteral("未发现文件，请重试！");

struct NameCase {
    const char* scenario;
    std::u16string fileOnDisk;  // library file in the program's folder; empty: none
    QString typed;              // the dialog's answer; empty: Cancel or an emptied field
    bool opens;
};

class StartupNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(StartupNames, nameDecidesWhetherTheLibraryOpens) {
    const NameCase& c = GetParam();
    FreshStart run;
    std::filesystem::path file;
    if (!c.fileOnDisk.empty()) file = run.writeFile(c.fileOnDisk, withEmptyLines);

    Form1& form = run.start(c.typed);

    EXPECT_EQ(form.libraryOpen(), c.opens);
    EXPECT_EQ(Module1::libraryName, c.typed);
    ASSERT_GE(run.dialogs.shown.size(), 1u);
    EXPECT_TRUE(run.dialogs.shown[0].input);
    if (c.opens) {
        EXPECT_EQ(run.dialogs.shown.size(), 1u);
        EXPECT_EQ(run.readFile(file), compacted);
        EXPECT_EQ(form.List1->model()->rowCount(), 2);
    } else if (c.typed.isEmpty()) {
        EXPECT_EQ(run.dialogs.shown.size(), 1u) << "an empty name ends the run silently";
    } else {
        ASSERT_EQ(run.dialogs.shown.size(), 2u);
        EXPECT_EQ(run.dialogs.shown[1].text, missingMessage);
        EXPECT_EQ(run.dialogs.shown[1].title, QStringLiteral("提示"));
        EXPECT_EQ(run.dialogs.shown[1].buttons, platform::Buttons::Ok);
    }
    if (!c.opens && !file.empty()) {
        EXPECT_EQ(run.readFile(file), withEmptyLines) << "a file not opened is not touched";
    }
    // No file is ever created by a refused start.
    const auto files =
        std::distance(std::filesystem::directory_iterator(run.system.programFolder()),
                      std::filesystem::directory_iterator());
    EXPECT_EQ(files, file.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    , StartupNames,
    ::testing::Values(
        NameCase{"cancelOrEmptiedField", u"代码记录文档.txt", QString(), false},
        NameCase{"defaultName", u"代码记录文档.txt", QStringLiteral("代码记录文档"), true},
        NameCase{"missingFile", u"", QStringLiteral("代码记录文档"), false},
        NameCase{"nameEndingInTxtGetsASecondTxt", u"代码记录文档.txt",
                 QStringLiteral("代码记录文档.txt"), false},
        NameCase{"spacesArePartOfTheName", u" 我的 代码 .txt", QStringLiteral(" 我的 代码 "), true},
        NameCase{"spacesAreNotTrimmed", u"我的 代码.txt", QStringLiteral(" 我的 代码 "), false},
        NameCase{"onlySpacesIsAnOrdinaryName", u"代码记录文档.txt", QStringLiteral("  "), false}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST(Startup, dialog_asksWithTwoLinePromptTitleAndDefault) {
    FreshStart run;
    run.start(QString());
    ASSERT_EQ(run.dialogs.shown.size(), 1u);
    const platform::FakeDialogs::Shown& asked = run.dialogs.shown[0];
    EXPECT_EQ(asked.text,
              QStringLiteral("请将txt文本移到本程序的相同目录下\r\n请填写该文件名称："));
    EXPECT_EQ(asked.title, QStringLiteral("提示"));
    EXPECT_EQ(asked.defaultText, QStringLiteral("代码记录文档"));
}

TEST(Startup, displayDefaults_areAppliedBeforeTheDialog) {
    FreshStart run;
    bool checked = false;
    run.dialogs.whileShown = [&](const platform::FakeDialogs::Shown&) {
        ContentView* view = Form1::instance().Text1;
        EXPECT_EQ(view->fontSize(), 12.0f);
        EXPECT_EQ(view->foreColor(), 0x000000u);
        EXPECT_EQ(view->backColor(), 0xFFFFFFu);
        EXPECT_EQ(view->fontName(), QStringLiteral("宋体"));
        checked = true;
    };
    run.start(QString());
    EXPECT_TRUE(checked);
}

// The window is built while the library is read on another core: until the table is filled
// and reloaded, the list has no row to read.
TEST(Startup, titleModel_readsTheTableOnlyOnceReloaded) {
    FreshStart run;
    const auto file = run.writeLibrary(compacted);
    quarnel::EntryTable table;
    TitleListModel model(table);
    ASSERT_TRUE(quarnel::LibraryFile(file).openLibrary(table));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(1).isValid());
    model.tableReloaded();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("二分查找"));
}

TEST(Startup, emptyFile_opensWithAnEmptyListAndStaysEmpty) {
    FreshStart run;
    const auto file = run.writeLibrary("");
    Form1& form = run.start();
    EXPECT_TRUE(form.libraryOpen());
    EXPECT_EQ(form.List1->model()->rowCount(), 0);
    EXPECT_EQ(run.readFile(file), "");
}

// The snippets stay readable: the library opens from the tidied text, and one notice says why
// the file was not tidied and what still works.
// A write in place that an earlier run did not finish (its journal beside the library, the
// library cut part-way): finished before the library is read, and the start says so.
TEST(Startup, interruptedInPlaceWrite_finishedBeforeReadingAndSaid) {
    FreshStart run;
    const std::string before(compacted);
    const std::string after = "\r\n----------\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2\r\n\r\n";
    std::string journal = after + before + "QUARNEL-JOURNAL1";
    for (const std::size_t size : {after.size(), before.size()})
        for (int byte = 0; byte < 8; ++byte)
            journal += static_cast<char>((size >> (8 * byte)) & 0xFF);
    const auto file = run.writeLibrary(after.substr(0, 5) + before.substr(5));
    run.writeFile(u".代码记录文档.txt.quarnel-journal", journal);

    Form1& form = run.start();

    EXPECT_TRUE(form.libraryOpen());
    EXPECT_EQ(form.List1->model()->rowCount(), 1);
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    const QString text = run.dialogs.shown[1].text;
    EXPECT_TRUE(text.contains(QString::fromStdU16String(file.u16string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("写入没有完成"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("补写完整"))) << text.toStdString();
    EXPECT_EQ(run.readFile(file), "----------\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2\r\n");
}

TEST(Startup, compactionFailure_opensFromMemoryNamesFileAndReasonOnce) {
    FreshStart run;
    const auto file = run.writeLibrary(withEmptyLines);
    quarnel::testing::failWritesAfter(0, ENOSPC);
    Form1& form = run.start();
    quarnel::testing::clearWriteFault();

    EXPECT_TRUE(form.libraryOpen());
    EXPECT_GT(form.List1->model()->rowCount(), 0);
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    const QString text = run.dialogs.shown[1].text;
    EXPECT_EQ(run.dialogs.shown[1].title, QStringLiteral("提示"));
    EXPECT_TRUE(text.contains(QString::fromStdU16String(file.u16string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("整理"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("磁盘空间不足"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("可以浏览和搜索"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("删除无法保存"))) << text.toStdString();
    EXPECT_EQ(run.readFile(file), withEmptyLines);
}

#ifdef __linux__
TEST(Startup, readFailure_namesFileAndReasonAndOpensNothing) {
    // A file that exists but fails every read, even for root: the process's own memory file
    // read at offset 0 fails with EIO. The library is a link to it.
    FreshStart run;
    const auto link = run.system.programFolder() / u"代码记录文档.txt";
    std::filesystem::create_symlink("/proc/self/mem", link);
    Form1& form = run.start();

    EXPECT_FALSE(form.libraryOpen());
    ASSERT_EQ(run.dialogs.shown.size(), 2u);
    const QString text = run.dialogs.shown[1].text;
    EXPECT_EQ(run.dialogs.shown[1].title, QStringLiteral("提示"));
    EXPECT_TRUE(text.contains(QString::fromStdU16String(link.u16string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("读取"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("读写磁盘时出错"))) << text.toStdString();
    EXPECT_EQ(form.List1->model()->rowCount(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}
#endif

// A file in another encoding or format is refused by name, saying what it looks like; the
// start-up tidy never writes into it.
TEST(Startup, utf16OrBinaryFile_refusedSayingWhatItLooksLike) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        QString looksLike;
    } cases[] = {
        {"\xFF\xFE-\0-\0\r\0\n\0"s, QStringLiteral("UTF-16")},
        {std::string(64, '\0') + "x"s, QStringLiteral("不是文本文件")},
    };
    for (const auto& c : cases) {
        FreshStart run;
        const auto file = run.writeLibrary(c.bytes);
        Form1& form = run.start();
        EXPECT_FALSE(form.libraryOpen());
        ASSERT_EQ(run.dialogs.shown.size(), 2u);
        const QString text = run.dialogs.shown[1].text;
        EXPECT_TRUE(text.contains(QString::fromStdU16String(file.u16string())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.looksLike)) << text.toStdString();
        EXPECT_EQ(run.readFile(file), c.bytes);
        Form1::destroyInstance();
    }
}

}  // namespace
