/*
 * Applies the set-up that windows and their controls share. Both functions that may come first for
 * a window register the built-in resources themselves, so their order does not matter.
 */
#include "ui/common/window_setup.h"

#include <QIcon>
#include <QWidget>

#include "ui/common/button_keys.h"

// The icon lives in a static library: its registration must be pulled in by hand.
static void initCommonResources() {
    // This macro must not be used inside a namespace, so the function stays a global one.
    Q_INIT_RESOURCE(common);
}

void setUpWindow(QWidget& window, const char* objectName, const QString& caption,
                 QSize clientSize) {
    initCommonResources();
    window.setObjectName(QString::fromLatin1(objectName));
    window.setWindowTitle(caption);
    window.setFixedSize(clientSize);
    clickFocusedButtonsOnEnter(window);
}

void setProgramIcon(QWidget& window) {
    initCommonResources();
    window.setWindowIcon(QIcon(QStringLiteral(":/ui/quarnel.ico")));
}

void showModeless(QWidget& window) {
    // show() changes nothing for a window already visible; the next two calls bring it forward and
    // ask for the focus.
    window.show();
    window.raise();
    window.activateWindow();
}

void placeControls(std::initializer_list<Placement> placements) {
    for (const Placement& placement : placements) {
        placement.widget->setObjectName(QString::fromLatin1(placement.name));
        placement.widget->setGeometry(placement.geometry);
    }
}
