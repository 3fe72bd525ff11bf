/*
 * Stands in for the user and the system in tests: dialogs are recorded and answered from queues,
 * and program starts are only noted. A dialog is recorded first, then whileShown runs, and only
 * then is an answer taken, so the callback can still queue one.
 */
#include "fake_platform.h"

#include <string>

namespace platform {

QString FakeDialogs::inputText(const QString& prompt, const QString& title,
                               const QString& defaultText) {
    shown.push_back({true, prompt, title, defaultText, Buttons::Ok});
    if (whileShown) whileShown(shown.back());
    if (inputAnswers.empty()) return {};
    QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

Button FakeDialogs::message(const QString& text, const QString& title, Buttons buttons) {
    shown.push_back({false, text, title, {}, buttons});
    if (whileShown) whileShown(shown.back());
    // An Ok box leaves the queue alone, so a scripted Yes waits for the next Yes/No box.
    if (buttons == Buttons::Ok) return Button::Ok;
    if (messageAnswers.empty()) return Button::No;
    const Button answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

FakeSystem::FakeSystem() = default;
FakeSystem::~FakeSystem() = default;

bool FakeSystem::startProgram(const std::filesystem::path& program, QString* reason) {
    started.push_back(program);
    // The caller may pass null when it does not want the reason.
    if (!startSucceeds && reason) *reason = startFailureReason;
    return startSucceeds;
}

}  // namespace platform
