#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <string_view>

#include "fresh_start.h"
#include "more_panel.h"
#include "ui/entry/form2.h"
#include "ui/entry/title_box.h"
#include "ui/main/form1.h"
#include "write_fault.h"

// A started program with its main window shown; Form2 is discarded at the end.
class Form2Test : public ::testing::Test {
  protected:
    // Every test starts from this library unless it starts again itself.
    static constexpr std::string_view library = "----------X\r\nx1\r\n";

    void SetUp() override { startProgram(library); }
    void TearDown() override {
        quarnel::testing::clearWriteFault();
        closeForm2();
    }

    void startProgram(std::string_view bytes) {
        Form1& form = m_run.open(bytes);
        ASSERT_TRUE(form.libraryOpen());
        form.show();
    }
    // The program started again on the file as it now is (the restart's new copy).
    Form1& restart() {
        closeForm2();
        Form1::destroyInstance();
        Form1& form = m_run.start();
        EXPECT_TRUE(form.libraryOpen());
        return form;
    }

    // Command7 in the main window, the way the user opens the window.
    static Form2& openForm2() { return more_panel::open<Form2>(&Form1::Command7); }
    static void closeForm2() { more_panel::close<Form2>(); }

    // Fills both boxes; the content box separates lines with LF, as typing Enter does.
    static Form2& typeEntry(const QString& title, const QString& content) {
        Form2& form = openForm2();
        form.Text1->setText(title);
        form.Text2->setPlainText(content);
        return form;
    }

    static void confirm(Form2& form) { QTest::mouseClick(form.Command1, Qt::LeftButton); }

    // Discards the deferred deletion of a closed window, so hasInstance() tells.
    static bool form2Open() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Form2::hasInstance();
    }

    std::string libraryBytes() {
        return m_run.readFile(m_run.system.programFolder() / u"代码记录文档.txt");
    }

    // The message boxes shown since start-up (the start-up question left out).
    std::vector<platform::FakeDialogs::Shown> messages() const {
        return {m_run.dialogs.shown.begin() + 1, m_run.dialogs.shown.end()};
    }
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& shown : messages()) texts << shown.text;
        return texts;
    }

    static const QString& successQuestion() {
        static const QString text =
            QStringLiteral("代码添加成功！\r\n重启程序可见，点击确定立即重启。");
        return text;
    }

    FreshStart m_run;
};
