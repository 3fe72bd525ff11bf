#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

// The main window's content view (Text1): read-only but selectable, word-wrapped, vertical
// scroll bar only. Its four display properties are the only place display settings live.
// The font size reads back as realised at 96 pixels per inch (14 pt reads back as 14.25),
// the font name exactly as set, colours in the 0x00BBGGRR layout (red in the low byte).
// Tab stops stay eight columns apart whatever the font.
class ContentView : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit ContentView(QWidget* parent = nullptr);

    float fontSize() const;
    void setFontSize(float points);

    QString fontName() const;
    void setFontName(const QString& name);

    std::uint32_t foreColor() const;
    void setForeColor(std::uint32_t bgr);

    std::uint32_t backColor() const;
    void setBackColor(std::uint32_t bgr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // The selection in the inactive colours as in the active ones.
    void keepSelectionColours();
};
