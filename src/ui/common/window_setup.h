#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>

class QWidget;

// What the program's three windows share: object name, caption, a fixed client area (the
// layouts are fixed; nothing moves at run time) and Enter on a focused button.
void setUpWindow(QWidget& window, const char* objectName, const QString& caption, QSize clientSize);

// The program's icon, on its own: loading it the first time takes a millisecond or more,
// which the main window spends while its library is read rather than before asking for it.
void setProgramIcon(QWidget& window);

// Shows a secondary window modeless and without an owner, in front of the others.
void showModeless(QWidget& window);

struct Placement {
    QWidget* widget;
    const char* name;
    QRect geometry;
};

// Gives each control its object name and its place.
void placeControls(std::initializer_list<Placement> placements);
