/*
 * Turns a left-button release over the label into clicked(), and paints the text itself instead of
 * leaving that to QLabel.
 */
#include "ui/common/clickable_label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the widget the press landed on, even when the pointer has since left
    // it, hence the position test.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickableLabel::paintEvent(QPaintEvent*) {
    const QFontMetrics metrics(font());
    // The empty band above the capitals is left above the top edge.
    const int raise = std::max(0, metrics.ascent() - metrics.capHeight() - 1);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect().translated(0, -raise),
                          Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(), text(),
                          foregroundRole());
}
