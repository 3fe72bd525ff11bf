#include "ui/common/search_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>

SearchBox::SearchBox(QWidget* parent) : QPlainTextEdit(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A search text holds no tabs: Tab and Shift+Tab move the focus, as in a Windows text box.
    setTabChangesFocus(true);
}

void SearchBox::setInitialText(const QString& text) {
    m_initialText = text;
    setPlainText(text);
}

std::u16string SearchBox::searchText() const {
    // The raw text keeps what the user typed (toPlainText() would turn no-break spaces
    // into spaces); its paragraph and line separators are the box's line breaks.
    const QString raw = document()->toRawText();
    std::u16string text;
    text.reserve(static_cast<std::size_t>(raw.size()));
    for (const QChar ch : raw) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
            text += u"\r\n";
        } else {
            text += static_cast<char16_t>(ch.unicode());
        }
    }
    return text;
}

void SearchBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (m_composing) return;
        if (event->modifiers() & Qt::ShiftModifier)
            emit shiftEnterPressed();
        else
            emit enterPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SearchBox::inputMethodEvent(QInputMethodEvent* event) {
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void SearchBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (m_initialTextSelected || toPlainText() != m_initialText) return;
    m_initialTextSelected = true;
    selectAll();
    m_ignoreClick = event->reason() == Qt::MouseFocusReason;
}

void SearchBox::mousePressEvent(QMouseEvent* event) {
    if (m_ignoreClick) {
        // Without its press the text control ignores the click's moves and release too.
        m_ignoreClick = false;
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}
