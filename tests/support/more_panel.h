#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "ui/main/form1.h"

// The windows the main window's More panel opens, opened and closed the way a user does.
namespace more_panel {

// Clicks `button` of the More panel (shown first if needed); the window must then be open.
template <class Window>
Window& open(QPushButton* Form1::*button) {
    Form1& form = Form1::instance();
    if (!form.Frame1->isVisible()) form.toggleMorePanel();
    QTest::mouseClick(form.*button, Qt::LeftButton);
    if (!Window::hasInstance()) {
        ADD_FAILURE() << "the button opened no window";
        std::abort();
    }
    return Window::instance();
}

// Closes the window when it is open and lets its deletion on close run.
template <class Window>
void close() {
    if (Window::hasInstance()) Window::instance().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window::hasInstance());
}

}  // namespace more_panel
