/*
 * Breaks a button's caption into lines and paints them centred over a bevel drawn by the style.
 * wrappedLines() lets QTextLayout find the breaks, keeps each line as a range of positions in the
 * text, evens out the last two ranges and only then cuts the strings. Painting and captionLines()
 * both take their width from captionArea(), so the reported lines are the drawn ones.
 */
#include "ui/common/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

struct Span {
    qsizetype start;
    qsizetype length;
};

// Where each character (grapheme) of `text` starts.
QList<qsizetype> characterStarts(const QString& text) {
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 when it runs out; the size test drops the boundary at the very end,
    // where no character starts.
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary()) starts << at;
    return starts;
}

qsizetype charactersIn(const QList<qsizetype>& starts, Span span) {
    qsizetype count = 0;
    for (const qsizetype at : starts) count += at >= span.start && at < span.start + span.length;
    return count;
}

}  // namespace

QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<Span> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what lays the line out, so its start and length are read only
        // afterwards.
        line.setLineWidth(width);
        spans.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    if (spans.size() >= 2) {
        const QString last = text.mid(spans.back().start, spans.back().length).trimmed();
        const QList<qsizetype> starts = characterStarts(text);
        Span& before = spans[spans.size() - 2];
        // With three characters the line before keeps two; with only two, the move would just
        // leave a lone character there instead.
        if (characterStarts(last).size() == 1 && charactersIn(starts, before) >= 3) {
            // The line before gives its last character (its trailing spaces aside) to the
            // lone one, so the two lines read as a pair.
            qsizetype moved = before.start;
            for (const qsizetype at : starts) {
                if (at >= before.start && at < before.start + before.length && !text[at].isSpace())
                    moved = at;
            }
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
            breaks.setPosition(moved);
            if (breaks.isAtBoundary()) {  // never inside a word
                // Six Chinese characters split 5 + 1 give the ranges {0, 5} and {5, 1}; `moved` is
                // 4 and `end` 6, so they become {0, 4} and {4, 2}.
                const qsizetype end = spans.back().start + spans.back().length;
                before.length = moved - before.start;
                spans.back() = {moved, end - moved};
            }
        }
    }
    QStringList lines;
    // Trimming waits until here because the ranges count positions in the untrimmed text.
    for (const Span& span : spans) lines << text.mid(span.start, span.length).trimmed();
    return lines;
}

WrappingButton::WrappingButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

QRect WrappingButton::captionArea() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QStringList WrappingButton::captionLines() const {
    return wrappedLines(text(), font(), captionArea().width());
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the bevel and focus frame; the caption is laid out here so it can wrap.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = captionArea();
    const QStringList lines = captionLines();
    const int lineHeight = fontMetrics().height();
    // Centres the block of lines: two lines of 16 in an area 40 high start 4 below its top. A
    // block taller than the area gives a negative offset and sticks out equally above and below.
    const int top = area.top() + (area.height() - lineHeight * int(lines.size())) / 2;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect line(area.left(), top + int(i) * lineHeight, area.width(), lineHeight);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, lines[i]);
    }
}
