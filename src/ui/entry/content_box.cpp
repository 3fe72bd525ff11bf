/*
 * Filters key presses and pasted text before the plain text editor handles them. Line separators
 * become ordinary blocks, Tab combinations that move the focus leave the box, and text holding
 * U+2029 goes through one routine that marks the block it starts. Everything else falls to the
 * base class.
 */
#include "ui/entry/content_box.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include "ui/common/tab_stops.h"

ContentBox::ContentBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(false);
    setEightColumnTabs(*this);
}

void ContentBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // Tab stops are distances in pixels, so a new font needs them set again.
    if (event->type() == QEvent::FontChange) setEightColumnTabs(*this);
}

bool ContentBox::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter would put a U+2028 in the text, which shows as a line break but has no
        // code in the file's code page: make it the line break it looks like.
        if (key->matches(QKeySequence::InsertLineSeparator)) {
            textCursor().insertBlock();
            ensureCursorVisible();
            return true;
        }
        if (key->text().contains(QChar::ParagraphSeparator)) {
            insertMarkingSeparators(key->text());
            return true;
        }
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift counts as backward too.
        // Plain Tab has neither Shift nor Ctrl, so it falls through to the base class and types a
        // tab.
        const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        if (tab && !(modifiers & (Qt::AltModifier | Qt::MetaModifier)) &&
            (back || (modifiers & Qt::ControlModifier))) {
            // The box's own focusNextPrevChild refuses while Tab types; the window's chain moves.
            QWidget::focusNextPrevChild(!back);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ContentBox::insertFromMimeData(const QMimeData* source) {
    if (source->hasText() && source->text().contains(QChar::ParagraphSeparator)) {
        insertMarkingSeparators(source->text());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void ContentBox::insertMarkingSeparators(const QString& text) {
    QTextCursor cursor = textCursor();
    // One edit block makes the whole insertion a single undo step.
    cursor.beginEditBlock();
    const QStringList pieces = text.split(QChar::ParagraphSeparator);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each piece after the first follows a separator: "a", U+2029, "b" inserts "a", opens a
        // marked block, then inserts "b".
        if (i != 0) {
            cursor.insertBlock();
            cursor.block().setUserState(kTypedParagraphSeparator);
        }
        cursor.insertText(pieces[i]);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}
