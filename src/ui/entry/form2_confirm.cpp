// The confirm button: the checks, the append and the restart offer.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "library/library_file.h"
#include "platform/services.h"
#include "ui/common/message_box.h"
#include "ui/common/u16string_qstring.h"
#include "ui/entry/entry_messages.h"
#include "ui/entry/form2.h"
#include "ui/entry/title_box.h"

namespace {

// The fixed name of the program file that is restarted, whatever this run was started as.
#ifdef _WIN32
constexpr char16_t programFile[] = u"Quarnel.exe";
#else
constexpr char16_t programFile[] = u"Quarnel";
#endif

}  // namespace

void Form2::onCommand1Click() {
    if (Text1->text().isEmpty()) {
        notice(QStringLiteral("标题不可为空！"));
        return;
    }
    if (Text2->toPlainText().isEmpty()) {
        notice(QStringLiteral("内容不可为空！"));
        return;
    }
    if (const auto line = entry::firstTitleLikeLine(toView(m_pendingContent))) {
        if (notice(entry::titleLikeLineQuestion(*line), platform::Buttons::YesNo) !=
            platform::Button::Yes)
            return;
    }
    if (m_commit) {
        if (m_commit(m_pendingTitle, m_pendingContent)) close();
        return;  // not saved: the window keeps what was typed
    }
    if (!appendPending()) return;  // the window keeps what was typed
    if (notice(QStringLiteral("代码添加成功！\r\n重启程序可见，点击确定立即重启。"),
               platform::Buttons::YesNo) == platform::Button::Yes) {
        restartProgram();
        return;
    }
    close();
}

bool Form2::appendPending() {
    const quarnel::Status appended =
        m_library->appendEntry(toView(m_pendingTitle), toView(m_pendingContent));
    if (appended) return true;
    notice(entry::saveFailedMessage(appended.error(), m_pendingTitle, m_pendingContent));
    return false;
}

void Form2::restartProgram() {
    platform::System& system = platform::system();
    const std::filesystem::path program = system.programFolder() / programFile;
    QString reason;
    if (system.startProgram(program, &reason)) {
        system.endRun();  // never returns in the program; fakes record it
        return;
    }
    // The entry is in the file: say so, and let this run go on.
    notice(entry::restartFailedMessage(program, reason));
    close();
}
