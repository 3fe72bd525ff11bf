#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "fake_platform.h"

class Form1;
class QApplication;

// The QApplication of a UI test binary (offscreen), with the Chinese font substitutes.
QApplication& testApplication();

// A fresh start of the program: fake dialogs and system installed, no Form1 yet,
// Module1::libraryName empty. Ends the Form1 instance and restores the platform on exit.
class FreshStart {
  public:
    FreshStart();
    ~FreshStart();
    FreshStart(const FreshStart&) = delete;
    FreshStart& operator=(const FreshStart&) = delete;

    platform::FakeDialogs dialogs;
    platform::FakeSystem system;

    // A file in the program's folder; `bytes` are the raw CP936 bytes.
    std::filesystem::path writeFile(const std::u16string& fileName, std::string_view bytes);
    std::filesystem::path writeLibrary(std::string_view bytes,
                                       const std::u16string& name = u"代码记录文档");
    std::string readFile(const std::filesystem::path& path) const;

    // Answers the start-up dialog with `name` and creates Form1 (its load handler runs).
    Form1& start(const QString& name = QStringLiteral("代码记录文档"));
    // start() for a library with these bytes; fails the test when the library did not open.
    Form1& open(std::string_view bytes);
};
