#pragma once

#include <QApplication>
#include <QTest>

// A key pressed in one control, and the control that should hold the focus afterwards.
struct FocusKey {
    const char* keys;
    QWidget* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* focused;

    // Gives `from` the focus and presses the key there; returns the control focused then.
    QWidget* press() const {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, key, modifiers);
        return QApplication::focusWidget();
    }
};
