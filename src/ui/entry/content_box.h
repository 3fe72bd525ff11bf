#pragma once

#include <QPlainTextEdit>

// Form2's content box, where code is typed: Tab inserts a tab character, as in every code
// editor, instead of jumping to the confirm button (where the next Space would add a
// half-written entry). Ctrl+Tab moves the focus on; Shift+Tab and Ctrl+Shift+Tab move it back.
// Tab stops are eight columns apart. Shift+Enter makes a line break like Enter.
class ContentBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit ContentBox(QWidget* parent = nullptr);

    // The document keeps a typed or pasted U+2029 as a line break of its own; the block it
    // starts carries this state, so that the character can be refused instead of saved as
    // a line break.
    static constexpr int kTypedParagraphSeparator = 0x2029;

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void insertMarkingSeparators(const QString& text);
};
