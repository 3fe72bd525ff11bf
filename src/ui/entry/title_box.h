#pragma once

#include <QLineEdit>

// Form2's title box: one line. A CR or LF in a title would split the library file, so line
// breaks that reach the box (a paste, a drop, an input method) are dropped, the way a web
// browser's single-line field drops them: "a\r\nb" becomes "ab".
class TitleBox : public QLineEdit {
    Q_OBJECT

  public:
    explicit TitleBox(QWidget* parent = nullptr);

  private:
    void dropLineBreaks(const QString& text);
};
