#pragma once

#include <QPlainTextEdit>
#include <string>

// Text2: multi-line, no scroll bars; Tab moves the focus on. Enter (Return or the keypad's) inserts
// nothing and asks for a search instead, Shift+Enter for a search of the contents too; nothing
// is asked while an input method is still composing.
// The box starts with an initial text; the first time it takes the focus while it holds
// exactly that text, the whole text is selected, so what the user types replaces it.
class SearchBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit SearchBox(QWidget* parent = nullptr);

    void setInitialText(const QString& text);

    // The box's whole text with its line breaks as CR LF.
    std::u16string searchText() const;

  signals:
    void enterPressed();
    void shiftEnterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    bool m_composing = false;
    QString m_initialText;
    bool m_initialTextSelected = false;
    // The click that gave the focus would move the cursor and drop the selection.
    bool m_ignoreClick = false;
};
