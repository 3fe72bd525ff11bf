#include "ui/entry/title_box.h"

#include <algorithm>
#include <limits>

namespace {

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

}  // namespace

TitleBox::TitleBox(QWidget* parent) : QLineEdit(parent) {
    // QLineEdit would silently cut a longer paste at 32,767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    // Connected first, so every later receiver already sees the cleaned text.
    connect(this, &QLineEdit::textChanged, this, &TitleBox::dropLineBreaks);
}

void TitleBox::dropLineBreaks(const QString& text) {
    if (std::none_of(text.begin(), text.end(), isLineBreak)) return;
    const int cursor = cursorPosition();
    QString kept;
    kept.reserve(text.size());
    int keptBeforeCursor = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) continue;
        kept += text[i];
        if (i < cursor) ++keptBeforeCursor;
    }
    setText(kept);  // emits textChanged again, now without line breaks
    setCursorPosition(keptBeforeCursor);
}
