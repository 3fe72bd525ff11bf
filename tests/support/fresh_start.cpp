/*
 * Sets up and tears down a program start for UI tests, with fake dialogs and a temporary program
 * folder. Files are written first; start() then queues the library name and creates Form1, which
 * asks for it.
 */
#include "fresh_start.h"

#include <gtest/gtest.h>
#include <QApplication>

#include "platform/services.h"
#include "temp_folder.h"
#include "test_application.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/module1.h"
#include "ui/main/form1.h"

QApplication& testApplication() {
    return quarnel::test::application({&installProgramFonts, &Form1::destroyInstance});
}

FreshStart::FreshStart() {
    testApplication();
    Form1::destroyInstance();
    Module1::libraryName.clear();
    platform::install(&dialogs, &system);
}

FreshStart::~FreshStart() {
    // Form1 goes first, while the fakes are still installed; they are members and outlive this
    // body.
    Form1::destroyInstance();
    Module1::libraryName.clear();
    platform::install(nullptr, nullptr);
}

std::filesystem::path FreshStart::writeFile(const std::u16string& fileName,
                                            std::string_view bytes) {
    const std::filesystem::path path = system.programFolder() / fileName;
    EXPECT_TRUE(quarnel::test::writeBytes(path, bytes)) << path;
    return path;
}

std::filesystem::path FreshStart::writeLibrary(std::string_view bytes, const std::u16string& name) {
    return writeFile(name + u".txt", bytes);
}

std::string FreshStart::readFile(const std::filesystem::path& path) const {
    return quarnel::test::readBytes(path);
}

Form1& FreshStart::start(const QString& name) {
    // Queued before Form1 exists, because its load handler asks at once; an empty queue would
    // count as cancel.
    dialogs.inputAnswers.push_back(name);
    return Form1::instance();
}

Form1& FreshStart::open(std::string_view bytes) {
    // Relies on writeLibrary() and start() having the same default name.
    writeLibrary(bytes);
    Form1& form = start();
    EXPECT_TRUE(form.libraryOpen());
    return form;
}
