#pragma once

#include <QPushButton>

// A command button whose caption wraps onto a second line when it does not fit, as classic
// Windows buttons do: the More panel's buttons are narrower than their six-character captions.
class WrappingButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WrappingButton(const QString& caption, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
