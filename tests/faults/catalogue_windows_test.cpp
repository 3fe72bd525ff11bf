// Bad-input catalogue, rows the user meets in the windows: names that are not plain file
// names at start-up, and a deletion in a read-only folder (run as an ordinary user, since
// root passes every permission check). An unencodable title, an emoji in a content and a
// pasted multi-line title are in tests/ui/entry (form2_confirm_test, form2_window_test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "fresh_start.h"
#include "ui/main/form1.h"

namespace {

const QString kMissing = QStringLiteral("未发现文件，请重试！");
constexpr std::string_view kLibrary = "----------A\r\na1\r\n----------B\r\nb1\r\n";

TEST(BadNameAtStartup, notAPlainFileName_missingFileMessageNothingTouched) {
    const struct {
        const char* row;
        QString typed;
    } cases[] = {
        {"slash", QStringLiteral("sub/lib")},
        {"backslash", QStringLiteral("sub\\lib")},
        {"dotDot", QStringLiteral("..")},
        {"dotDotSlash", QStringLiteral("../sub/lib")},
        {"nul", QStringLiteral("lib") + QChar(u'\0') + QStringLiteral("x")},
        {"300Characters", QString(300, QChar(u'字'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        FreshStart run;
        const auto folder = run.system.programFolder();
        std::filesystem::create_directory(folder / "sub");
        run.writeFile(u"sub/lib.txt", kLibrary);
        run.writeFile(u"sub\\lib.txt", kLibrary);  // an ordinary name on Linux, still refused
        run.writeFile(u"lib", kLibrary);           // what a name cut at the NUL would open

        Form1& form = run.start(c.typed);

        EXPECT_FALSE(form.libraryOpen());
        ASSERT_EQ(run.dialogs.shown.size(), 2u);
        EXPECT_EQ(run.dialogs.shown[1].text, kMissing);
        EXPECT_EQ(run.readFile(folder / "sub" / "lib.txt"), kLibrary);
        EXPECT_EQ(run.readFile(folder / "sub\\lib.txt"), kLibrary);
        EXPECT_EQ(run.readFile(folder / "lib"), kLibrary);
    }
}

// The body runs as an ordinary user: directly when the tests are not root, otherwise in a
// copy of this program started by setpriv as uid 65534.
TEST(ReadOnlyFolder, deletion_notSavedWithReasonFileUnchanged) {
    if (::geteuid() == 0) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        if (std::system("setpriv --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "runs as root and setpriv (util-linux) is missing";
        const std::string command =
            "setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
            "' --gtest_filter=ReadOnlyFolder.deletion_notSavedWithReasonFileUnchanged";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the run as uid 65534 failed";
        return;
    }
    FreshStart run;
    Form1& form = run.open(kLibrary);
    form.show();
    form.toggleMorePanel();
    const auto folder = run.system.programFolder();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    form.selectRow(0);
    run.dialogs.messageAnswers = {platform::Button::Yes};
    QTest::mouseClick(form.Command5, Qt::LeftButton);
    ::chmod(folder.c_str(), 0755);

    ASSERT_EQ(run.dialogs.shown.size(), 3u);  // the name, the question, the failure
    const QString& text = run.dialogs.shown[2].text;
    for (const QString& part : {QStringLiteral("代码记录文档.txt"), QStringLiteral("删除没有保存"),
                                QStringLiteral("没有在文件所在的文件夹中写入的权限")})
        EXPECT_TRUE(text.contains(part)) << text.toStdString();
    EXPECT_EQ(run.dialogs.shown[2].buttons, platform::Buttons::Ok);
    EXPECT_EQ(run.readFile(folder / u"代码记录文档.txt"), kLibrary);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary left";
}

}  // namespace
