/*
 * Starts the program on an empty library for each test and gives the tests short ways to drive
 * Form3 and to read what it changed. A test opens the window through the main window's button,
 * clicks options by object name, then compares the marked options with a names() list or the
 * content view with a ViewState. setState() writes to the view directly, past the window, so a
 * test can set values that no option offers. The view belongs to the running Form1, so these state
 * helpers are for use while that instance lives.
 */
#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>

#include "fresh_start.h"
#include "more_panel.h"
#include "ui/common/content_view.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

// The content view's four display properties at one moment.
struct ViewState {
    float size = 0;
    // Both colours keep red in the lowest byte: 0x0000FF is pure red, and 0xFF901E is red 0x1E,
    // green 0x90, blue 0xFF.
    std::uint32_t fore = 0;
    QString name;
    std::uint32_t back = 0;
    // Sizes are compared exactly. That works because the expected ones, such as 14.25 and 21.75,
    // are multiples of a quarter, which a float holds without rounding.
    bool operator==(const ViewState&) const = default;
};

// GoogleTest finds this by name and argument type when a comparison fails. The closing std::dec
// keeps later numbers on the same stream from printing in hexadecimal.
inline void PrintTo(const ViewState& s, std::ostream* out) {
    *out << "{" << s.size << ", 0x" << std::hex << s.fore << ", " << s.name.toStdString() << ", 0x"
         << s.back << std::dec << "}";
}

// A started program (empty library, main window shown) whose Form3 is discarded at the end.
class Form3Test : public ::testing::Test {
  protected:
    void SetUp() override { startProgram(); }
    void TearDown() override { closeForm3(); }

    void startProgram() {
        m_fresh.writeLibrary("");
        Form1& form = m_fresh.start();
        // A failed ASSERT leaves only this function. Called from SetUp() it also stops the test
        // body from running, but a test that calls startProgram() itself goes on.
        ASSERT_TRUE(form.libraryOpen());
        form.show();
    }

    static ContentView& text1() { return *Form1::instance().Text1; }

    static ViewState state() {
        const ContentView& view = text1();
        return {view.fontSize(), view.foreColor(), view.fontName(), view.backColor()};
    }

    static void setState(const ViewState& s) {
        ContentView& view = text1();
        view.setFontSize(s.size);
        view.setForeColor(s.fore);
        view.setFontName(s.name);
        view.setBackColor(s.back);
    }

    // Command6 in the main window, the way the user opens the window.
    static Form3& openForm3() { return more_panel::open<Form3>(&Form1::Command6); }
    static void closeForm3() { more_panel::close<Form3>(); }

    static void click(Form3& form, const char* option) {
        auto* button = form.findChild<QRadioButton*>(QString::fromLatin1(option));
        ASSERT_NE(button, nullptr) << option;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The object names of the marked options, in name order.
    static QStringList marked(const Form3& form) {
        QStringList names;
        for (const QRadioButton* option : form.findChildren<QRadioButton*>()) {
            if (option->isChecked()) names << option->objectName();
        }
        // The order is that of strings, so Option12 comes before Option9. names() sorts the same
        // way, which lets tests list the options in any order.
        names.sort();
        return names;
    }

    static QStringList names(std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* name : list) result << QString::fromLatin1(name);
        result.sort();
        return result;
    }

    FreshStart m_fresh;
};
