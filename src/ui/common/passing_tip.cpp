#include "ui/common/passing_tip.h"

PassingTip::PassingTip(QWidget& anchor)
    : QLabel(&anchor, Qt::ToolTip | Qt::BypassGraphicsProxyWidget), m_anchor(anchor) {
    setObjectName(QStringLiteral("PassingTip"));
    // The tooltip's own colours and frame, as the style gives them.
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(2);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void PassingTip::showText(const QString& text, int milliseconds) {
    setText(text);
    adjustSize();
    move(m_anchor.mapToGlobal(QPoint(0, m_anchor.height())));
    show();
    raise();
    m_timer.start(milliseconds);
}
