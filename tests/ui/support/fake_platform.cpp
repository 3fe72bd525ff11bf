/*
 * Fakes platform dialogs and system calls. A dialog is recorded in shown, passed to whileShown if
 * set, then answered, with queued answers used oldest first. The system part owns a temporary
 * folder until destruction and records program starts without launching anything.
 */
#include "fake_platform.h"

#include <unistd.h>
#include <atomic>
#include <string>

namespace platform {

QString FakeDialogs::inputText(const QString& prompt, const QString& title,
                               const QString& defaultText) {
    shown.push_back({true, prompt, title, defaultText, Buttons::Ok});
    if (whileShown) whileShown(shown.back());
    // Checked after whileShown, so that callback can still queue this dialog's answer.
    if (inputAnswers.empty()) return {};
    QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

Button FakeDialogs::message(const QString& text, const QString& title, Buttons buttons) {
    shown.push_back({false, text, title, {}, buttons});
    if (whileShown) whileShown(shown.back());
    // An Ok-only box leaves messageAnswers untouched, so queue answers just for boxes with a
    // choice.
    if (buttons == Buttons::Ok) return Button::Ok;
    if (messageAnswers.empty()) return Button::No;
    const Button answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

FakeSystem::FakeSystem() {
    static std::atomic<int> counter{0};
    // Process 412 gets quarnel-test-412-0, then quarnel-test-412-1, which keeps parallel processes
    // and instances apart.
    m_folder = std::filesystem::temp_directory_path() /
               ("quarnel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
}

FakeSystem::~FakeSystem() {
    std::error_code ignored;
    // Restores owner access a test may have removed, which could block the deletion.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_folder, ignored);
}

bool FakeSystem::startProgram(const std::filesystem::path& program, QString* reason) {
    started.push_back(program);
    if (!startSucceeds && reason) *reason = startFailureReason;
    return startSucceeds;
}

}  // namespace platform
