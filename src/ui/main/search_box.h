#pragma once

#include <QPlainTextEdit>
#include <string>

// Text2: multi-line, no scroll bars. Enter (Return or the keypad's) inserts nothing and
// asks for a search instead; nothing is asked while an input method is still composing.
class SearchBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit SearchBox(QWidget* parent = nullptr);

    // The box's whole text with its line breaks as CR LF.
    std::u16string searchText() const;

  signals:
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    bool m_composing = false;
};
