/*
 * Gives a window its name, caption, icon and fixed size, brings a window to the front without
 * blocking the caller, and names and places controls from a list.
 */
#include "ui/main/window_setup.h"

#include <QIcon>
#include <QWidget>

// The assets live in a static library: their registration must be pulled in by hand.
static void initMainResources() {
    Q_INIT_RESOURCE(main);
}

void setUpWindow(QWidget& window, const char* objectName, const QString& caption,
                 QSize clientSize) {
    // Comes before the icon is loaded, as a resource path finds nothing until the resources are
    // registered.
    initMainResources();
    window.setObjectName(QString::fromLatin1(objectName));
    window.setWindowTitle(caption);
    window.setWindowIcon(QIcon(QStringLiteral(":/ui/quarnel.ico")));
    window.setFixedSize(clientSize);
}

void showModeless(QWidget& window) {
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
