#include "platform/qt_dialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// Some styles decorate dialog buttons with icons; a Chinese Windows desktop shows words only.
void removeButtonIcons(QWidget& dialog) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) button->setIcon({});
}

// Dialog labels show "\n" as a line break; CR LF would show the CR as well on some styles.
QString withLineBreaks(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

QString QtDialogs::inputText(const QString& prompt, const QString& title,
                             const QString& defaultText) {
    QInputDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setLabelText(withLineBreaks(prompt));
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    removeButtonIcons(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

Button QtDialogs::message(const QString& text, const QString& title, Buttons buttons) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    // Plain text: file names and titles must never be taken for markup, and runs of
    // spaces (the about box indents its lines) must stay.
    box.setTextFormat(Qt::PlainText);
    box.setText(withLineBreaks(text));
    if (buttons == Buttons::Ok) {
        QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        removeButtonIcons(box);
        box.exec();
        return Button::Ok;
    }
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    // The letters of a Chinese Windows box's "是(Y)" and "否(N)", with the words left bare:
    // Y and N alone press them (the box matches a bare key to its buttons' shortcuts).
    yes->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Y));
    no->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    box.setDefaultButton(yes);
    box.setEscapeButton(no);  // closing the box must never count as Yes
    removeButtonIcons(box);
    box.exec();
    return box.clickedButton() == yes ? Button::Yes : Button::No;
}

}  // namespace platform
