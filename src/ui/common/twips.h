#pragma once

#include <QRect>

// The layout is given in twips; at 96 pixels per inch 15 twips are one pixel. Qt scales
// pixels on HiDPI screens itself.
inline constexpr int twipsPerPixel = 15;

constexpr QRect twips(int left, int top, int width, int height) {
    return {left / twipsPerPixel, top / twipsPerPixel, width / twipsPerPixel,
            height / twipsPerPixel};
}
