#pragma once

#include <QFont>

// The program's fonts. Classic Chinese Windows draws every caption and label in 宋体 9 pt,
// and 宋体, 楷体 and 黑体 draw each ASCII character at one width, half a Chinese character's,
// so indented code lines up. Elsewhere free faces with the same metrics stand in for the three
// names, while fonts keep reporting the names as set.

// 宋体 at `points`: the lists' and the content view's 12 pt, the captions' 9 pt.
QFont songti(int points);

// `font`, drawn from its face's bitmaps where 宋体 has them. Classic Windows draws 宋体 at
// 11 to 16 pixels from the bitmaps the face carries for those sizes, crisp and unsmoothed; the
// stand-in carries bitmaps for the same sizes, and drawing them is several times faster than
// smoothing the outlines. Other faces, other sizes and screens that scale keep smoothed glyphs;
// Windows draws its own 宋体 this way already.
QFont withFaceBitmaps(QFont font);

// Maps the three names to their stand-ins (not on Windows, which has the faces) and makes
// 宋体 9 pt the default font of every window. Needs the application object.
void installProgramFonts();
