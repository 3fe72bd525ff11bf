#pragma once

#include <QPushButton>
#include <QStringList>

// A command button whose caption wraps onto more lines when it does not fit, as classic
// Windows buttons do: the More panel's buttons are narrower than their six-character captions.
class WrappingButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WrappingButton(const QString& caption, QWidget* parent = nullptr);

    // The caption's lines as drawn.
    QStringList captionLines() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect captionArea() const;
};

// `text` broken into lines no wider than `width` in `font`, at the places the script allows
// (between any two Chinese characters), as many characters on a line as fit; but a single
// character is never left alone on the last line while the line before can spare one.
QStringList wrappedLines(const QString& text, const QFont& font, int width);
