#pragma once

#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/dialogs.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace platform {

// Answers dialogs from a script and records every dialog shown.
class FakeDialogs : public Dialogs {
  public:
    struct Shown {
        bool input = false;  // an input dialog; otherwise a message box
        QString text;        // prompt or message text
        QString title;
        QString defaultText;
        Buttons buttons = Buttons::Ok;
    };

    // Answers in order; an input dialog without a scripted answer is cancelled, a Yes/No
    // box without one is answered No (the answer that changes nothing).
    std::deque<QString> inputAnswers;
    std::deque<Button> messageAnswers;
    // Runs while a dialog is up, as a user could look at the windows then.
    std::function<void(const Shown&)> whileShown;

    std::vector<Shown> shown;

    QString inputText(const QString& prompt, const QString& title,
                      const QString& defaultText) override;
    Button message(const QString& text, const QString& title, Buttons buttons) override;
};

// A temporary folder as the program's folder, and a recorder for started programs.
class FakeSystem : public System {
  public:
    FakeSystem();
    ~FakeSystem() override;
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    bool startSucceeds = true;
    QString startFailureReason = QStringLiteral("找不到程序文件");
    std::vector<std::filesystem::path> started;
    int endRunCalls = 0;

    std::filesystem::path programFolder() override { return m_folder.path(); }
    bool startProgram(const std::filesystem::path& program, QString* reason) override;
    void endRun() override { ++endRunCalls; }

  private:
    quarnel::test::TempFolder m_folder;
};

}  // namespace platform
