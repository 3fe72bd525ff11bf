#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>

class QWidget;

// What the program's three windows share: object name, caption, the program's icon, a
// fixed client area (the layouts are fixed; nothing moves at run time) and Enter on a
// focused button.
void setUpWindow(QWidget& window, const char* objectName, const QString& caption, QSize clientSize);

// Shows a secondary window modeless and without an owner, in front of the others.
void showModeless(QWidget& window);

struct Placement {
    QWidget* widget;
    const char* name;
    QRect geometry;
};

// Gives each control its object name and its place.
void placeControls(std::initializer_list<Placement> placements);
