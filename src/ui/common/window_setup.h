#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>
#include <span>

class QWidget;
struct DecodedPicture;

// What the program's three windows share: object name, caption, a fixed client area (the
// layouts are fixed; nothing moves at run time) and Enter on a focused button.
void setUpWindow(QWidget& window, const char* objectName, const QString& caption, QSize clientSize);

// The program's icon: the pictures of assets/quarnel.ico decoded while building, one a size.
void setProgramIcon(QWidget& window);
std::span<const DecodedPicture> programIconPictures();

// Shows a secondary window modeless and without an owner, in front of the others.
void showModeless(QWidget& window);

struct Placement {
    QWidget* widget;
    const char* name;
    QRect geometry;
};

// Gives each control its object name and its place.
void placeControls(std::initializer_list<Placement> placements);
