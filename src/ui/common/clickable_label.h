#pragma once

#include <QLabel>

// A label that reports a click (mouse button released over it). Its one line of text is
// drawn with the capitals starting at its top edge, as a classic 9 pt caption is: the version
// label shows only its top 12 px above the window's bottom edge, less than a line of most fonts.
class ClickableLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
