// The load handler's second step: asking for the library, checking it, compacting and
// loading it. Every failure reaches the user as a message box; the run then ends.
#include <future>
#include <memory>

#include "library/leading_titles.h"
#include "library/library_path.h"
#include "platform/services.h"
#include "ui/common/display_text.h"
#include "ui/common/failure_message.h"
#include "ui/common/message_box.h"
#include "ui/common/module1.h"
#include "ui/common/u16string_qstring.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

namespace {

// More than the list shows at its first paint.
constexpr std::size_t kTitlesAhead = 8;

}  // namespace

std::future<quarnel::Status> Form1::beginOpeningLibrary() {
    Module1::libraryName = platform::dialogs().inputText(
        QStringLiteral("请将txt文本移到本程序的相同目录下\r\n请填写该文件名称："),
        QStringLiteral("提示"), QStringLiteral("代码记录文档"));
    if (Module1::libraryName.isEmpty()) return {};

    const std::filesystem::path folder = platform::system().programFolder();
    const std::u16string_view name = toView(Module1::libraryName);
    if (!quarnel::libraryFileExists(folder, name)) {
        notice(QStringLiteral("未发现文件，请重试！"));
        return {};
    }

    const std::filesystem::path path = quarnel::libraryPath(folder, name);
    // Before the open begins, so that no second reader ever holds the file it may replace.
    for (const std::u16string& title : quarnel::leadingTitles(path, kTitlesAhead))
        m_firstTitles << titleDisplayText(
            std::u16string_view(title).substr(0, maxShownTitleLength + 1));
    m_libraryFile = std::make_shared<quarnel::LibraryFile>(path);
    // On this thread, at once: the list model shows the table only from tableReloaded() on.
    std::promise<quarnel::Status> opened;
    opened.set_value(m_libraryFile->openLibrary(m_entries));
    return opened.get_future();
}

bool Form1::finishOpeningLibrary(const quarnel::Status& opened) {
    if (!opened) {
        reportFailure(opened.error());
        return false;
    }
    m_titleModel->tableReloaded();
    if (const auto found = m_libraryFile->takeInterruptedWrite())
        notice(interruptedWriteMessage(*found));
    if (const auto& unsaved = m_libraryFile->unsavedTidy()) notice(unsavedTidyMessage(*unsaved));
    return true;
}

void Form1::reportFailure(const quarnel::Error& error) {
    notice(failureMessage(error));
}
