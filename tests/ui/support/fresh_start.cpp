/*
 * Gives UI tests a clean program state around one shared QApplication. Construction drops any old
 * form, clears the library name and installs the fakes; destruction drops the form and uninstalls
 * them. A test writes its library into the fake program folder before starting the form.
 */
#include "fresh_start.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <fstream>
#include <sstream>

#include "platform/services.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/module1.h"
#include "ui/main/form1.h"

namespace {

QApplication* g_application = nullptr;

// The application must end before Qt's own globals do, so it is not a function-local
// static: the test environment ends it (and the main window) after the last test.
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        // The form goes first, because Qt widgets must not outlive the QApplication.
        Form1::destroyInstance();
        delete g_application;
        g_application = nullptr;
    }
};

// Googletest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QApplication& testApplication() {
    if (!g_application) {
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "quarnel_test";
        static char* argv[] = {name, nullptr};
        g_application = new QApplication(argc, argv);
        installProgramFonts();
    }
    return *g_application;
}

FreshStart::FreshStart() {
    testApplication();
    Form1::destroyInstance();
    Module1::libraryName.clear();
    platform::install(&dialogs, &system);
}

FreshStart::~FreshStart() {
    // The form ends while the fakes are still installed; the pointers to them are cleared before
    // these members die.
    Form1::destroyInstance();
    Module1::libraryName.clear();
    platform::install(nullptr, nullptr);
}

std::filesystem::path FreshStart::writeFile(const std::u16string& fileName,
                                            std::string_view bytes) {
    const std::filesystem::path path = system.programFolder() / fileName;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path FreshStart::writeLibrary(std::string_view bytes, const std::u16string& name) {
    return writeFile(name + u".txt", bytes);
}

std::string FreshStart::readFile(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Form1& FreshStart::start(const QString& name) {
    // Queued before the form is requested, since inputText returns an empty string when nothing is
    // queued.
    dialogs.inputAnswers.push_back(name);
    return Form1::instance();
}

Form1& FreshStart::open(std::string_view bytes) {
    writeLibrary(bytes);
    Form1& form = start();
    // ASSERT_TRUE would not compile here, as its bare return needs a void function.
    EXPECT_TRUE(form.libraryOpen());
    return form;
}
