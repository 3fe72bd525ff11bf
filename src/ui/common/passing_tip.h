#pragma once

#include <QLabel>
#include <QTimer>

// A note that shows below a control for a few seconds, looking like a tooltip, and goes by
// itself: no dialog to close. Unlike QToolTip it stays through the release of the key that
// brought it up, and it goes as soon as the control's window does.
class PassingTip : public QLabel {
    Q_OBJECT

  public:
    // Shown below `anchor`, which owns it.
    explicit PassingTip(QWidget& anchor);

    void showText(const QString& text, int milliseconds);

  private:
    QWidget& m_anchor;
    QTimer m_timer;
};
