#include "ui/main/title_rows.h"

#include <QFontMetrics>
#include <QListView>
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

void fitRowsToFont(QListView& list) {
    list.setItemDelegate(new LineHighRows(&list));
    const int row = QFontMetrics(list.font()).height();
    const int frame = list.frameWidth();
    const int rows = std::max(1, (list.height() - 2 * frame) / row);
    list.resize(list.width(), rows * row + 2 * frame);
}
