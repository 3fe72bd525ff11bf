#include "ui/main/title_rows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

class LineHighRows : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height());  // the style would add margins
        return size;
    }
};

}  // namespace

TitleList::TitleList(QWidget* parent) : QListView(parent) {
    setItemDelegate(new LineHighRows(this));
    // Some styles scroll item views by pixels, which leaves the top row cut.
    setVerticalScrollMode(ScrollPerItem);
}

void TitleList::fitRowsToFont() {
    if (m_placeHeight == 0) m_placeHeight = height();
    const int row = QFontMetrics(font()).height();
    const int frame = frameWidth();
    const int rows = std::max(1, (m_placeHeight - 2 * frame) / row);
    resize(width(), rows * row + 2 * frame);
}

void TitleList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    const bool metricsChanged =
        event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (metricsChanged && m_placeHeight != 0) fitRowsToFont();
}

bool TitleList::laidOut(const QModelIndex& index) const {
    return visualRect(index).isValid();  // runs a pending layout first
}

void TitleList::layOutEveryRow() {
    // The rest in one go; later layouts (after the model changes) are batched again.
    setLayoutMode(SinglePass);
    doItemsLayout();
    setLayoutMode(Batched);
}

QModelIndex TitleList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // End goes to the last row the batches have reached so far; the user means the last row.
    if (action == MoveEnd && layoutMode() == Batched && model() != nullptr &&
        model()->rowCount(rootIndex()) > 0 &&
        !laidOut(model()->index(model()->rowCount(rootIndex()) - 1, modelColumn(), rootIndex())))
        layOutEveryRow();
    return QListView::moveCursor(action, modifiers);
}

void TitleList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A row the batches have not reached has no place to scroll to yet.
    if (index.isValid() && layoutMode() == Batched && !laidOut(index)) layOutEveryRow();
    QListView::scrollTo(index, hint);
}
