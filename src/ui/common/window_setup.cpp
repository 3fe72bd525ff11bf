/*
 * Sets names, sizes and places on widgets handed in by the caller, keeping no state of its own
 * between calls.
 */
#include "ui/common/window_setup.h"

#include <QIcon>
#include <QWidget>

#include "ui/common/button_keys.h"
#include "ui/common/decoded_picture.h"

void setUpWindow(QWidget& window, const char* objectName, const QString& caption,
                 QSize clientSize) {
    window.setObjectName(QString::fromLatin1(objectName));
    window.setWindowTitle(caption);
    window.setFixedSize(clientSize);
    clickFocusedButtonsOnEnter(window);
}

void setProgramIcon(QWidget& window) {
    window.setWindowIcon(iconOf(programIconPictures()));
}

void showModeless(QWidget& window) {
    window.show();
    // show() does nothing for a window that is already visible, so raise() lifts it in the
    // stacking order and activateWindow() asks for keyboard focus.
    window.raise();
    window.activateWindow();
}

void placeControls(std::initializer_list<Placement> placements) {
    for (const Placement& placement : placements) {
        placement.widget->setObjectName(QString::fromLatin1(placement.name));
        placement.widget->setGeometry(placement.geometry);
    }
}
