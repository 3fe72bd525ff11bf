// The real dialogs: a Chinese desktop's button words, no icon, CR LF shown as line breaks,
// Yes as the default, and the answer of the button pressed.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt_dialogs.h"
#include "test_application.h"

namespace {

// Runs `answer` on the modal dialog once it is up (the dialog's own event loop runs it).
void whenModal(std::function<void(QWidget*)> answer) {
    // Has to be armed before the dialog call, which blocks until the box closes. The timer has no
    // parent and frees itself after its one answer.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before answering, so that a tick during the answer cannot answer a second
            // time. deleteLater() is needed because the timer is still emitting the signal that
            // runs this lambda.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// The button texts, sorted; every button must show words only, no icon.
QStringList buttonTexts(QWidget* dialog) {
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        texts << button->text();
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    }
    // Button order differs between desktops; sorting by code unit makes the lists fixed, with 取消
    // before 确定 and 否 before 是.
    texts.sort();
    return texts;
}

// Compares the whole text, so a label with an ampersand mnemonic would not be found; gives null
// when nothing matches.
QAbstractButton* buttonReading(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

class QtDialogsTest : public ::testing::Test {
  protected:
    // Widgets need a QApplication. The dialogs member is constructed before this runs, together
    // with the fixture.
    void SetUp() override { quarnel::test::application(); }
    platform::QtDialogs dialogs;
};

TEST_F(QtDialogsTest, input_okReturnsTheFieldAndShowsThePromptOnTwoLines) {
    whenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(buttonTexts(dialog),
                  (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->labelText(), QStringLiteral("第一行\n第二行"));
        EXPECT_EQ(input->textValue(), QStringLiteral("默认"));
        // The spaces around the name must come back untouched: the dialog does not trim.
        input->findChild<QLineEdit*>()->setText(QStringLiteral(" 名字 "));
        buttonReading(dialog, QStringLiteral("确定"))->click();
    });
    EXPECT_EQ(dialogs.inputText(QStringLiteral("第一行\r\n第二行"), QStringLiteral("提示"),
                                QStringLiteral("默认")),
              QStringLiteral(" 名字 "));
}

// The field still holds 默认 when cancel is pressed, so this shows that the default text is not
// returned. QString equality treats null and empty alike, so either would pass.
TEST_F(QtDialogsTest, input_cancelReturnsTheEmptyString) {
    whenModal([](QWidget* dialog) { buttonReading(dialog, QStringLiteral("取消"))->click(); });
    EXPECT_EQ(dialogs.inputText(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("默认")),
              QString());
}

TEST_F(QtDialogsTest, message_okBoxHasOneButtonNoIconAndPlainLines) {
    whenModal([](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("关于作者"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        // With Qt's automatic format the <b> would be taken as markup and the run of spaces would
        // collapse; plain text shows both as typed.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QStringLiteral("<b>a</b>\n   b"));
        EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("确定")});
        buttonReading(dialog, QStringLiteral("确定"))->click();
    });
    EXPECT_EQ(dialogs.message(QStringLiteral("<b>a</b>\r\n   b"), QStringLiteral("关于作者"),
                              platform::Buttons::Ok),
              platform::Button::Ok);
}

TEST_F(QtDialogsTest, message_yesNoHasYesAsDefaultAndReturnsThePressedButton) {
    for (const auto& [pressed, expected] :
         {std::pair{"是", platform::Button::Yes}, std::pair{"否", platform::Button::No}}) {
        // The lambda keeps its own QString, since it runs later, from inside the event loop of
        // message().
        whenModal([pressed = QString::fromUtf8(pressed)](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(buttonTexts(dialog),
                      (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
            EXPECT_EQ(box->defaultButton(), buttonReading(dialog, QStringLiteral("是")));
            buttonReading(dialog, pressed)->click();
        });
        EXPECT_EQ(dialogs.message(QStringLiteral("确认要删除？"), QStringLiteral("提示"),
                                  platform::Buttons::YesNo),
                  expected);
    }
}

// Letter keys work with and without a modifier although the labels show no mnemonic. Return names
// no button, so it must press the default, Yes.
TEST_F(QtDialogsTest, message_yAndNAnswerAYesNoBoxAndEnterPressesTheDefault) {
    const struct {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        platform::Button expected;
    } cases[] = {
        {"Y", Qt::Key_Y, {}, platform::Button::Yes},
        {"N", Qt::Key_N, {}, platform::Button::No},
        {"Shift+N", Qt::Key_N, Qt::ShiftModifier, platform::Button::No},
        {"Alt+N", Qt::Key_N, Qt::AltModifier, platform::Button::No},
        {"Alt+Y", Qt::Key_Y, Qt::AltModifier, platform::Button::Yes},
        {"Return", Qt::Key_Return, {}, platform::Button::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        whenModal([&c](QWidget* dialog) {
            // The shortcuts are unseen: the buttons keep their bare words.
            EXPECT_EQ(buttonTexts(dialog),
                      (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
            // Sent to whichever widget has the focus, as a real key press would be.
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
            // A key that presses nothing would leave the box up: answer it the other way.
            const QString other =
                c.expected == platform::Button::Yes ? QStringLiteral("否") : QStringLiteral("是");
            // Turns a hang into a failure: if Y does nothing, 否 is clicked after two seconds and
            // message() returns No where Yes was expected. Passing the dialog as context drops the
            // call once the dialog is destroyed, so the captured pointer is not used after that.
            QTimer::singleShot(2000, dialog,
                               [dialog, other] { buttonReading(dialog, other)->click(); });
        });
        EXPECT_EQ(dialogs.message(QStringLiteral("确认要删除？"), QStringLiteral("提示"),
                                  platform::Buttons::YesNo),
                  c.expected);
    }
}

// Closes the box without pressing a button. A QMessageBox that finds no escape button ignores the
// close, and message() would then not return.
TEST_F(QtDialogsTest, message_closingAYesNoBoxCountsAsNo) {
    whenModal([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(dialogs.message(QStringLiteral("确认要删除？"), QStringLiteral("提示"),
                              platform::Buttons::YesNo),
              platform::Button::No);
}

}  // namespace
