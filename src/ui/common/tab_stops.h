#pragma once

#include <QFontMetricsF>
#include <QPlainTextEdit>

// Tab stops every eight columns of the box's font, as code is written for (the toolkit's
// 80 pixels match no column). Run again on every font change.
inline void setEightColumnTabs(QPlainTextEdit& box) {
    box.setTabStopDistance(8 * QFontMetricsF(box.font()).horizontalAdvance(QLatin1Char(' ')));
}
