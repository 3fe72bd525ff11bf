#include "ui/main/title_rows.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Makes a row exactly one font line high, the same height fitRowsToFont() divides by; if the two
// differed, the fitted list would end in a cut row.
class LineHighRows : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height());  // the style would add margins
        return size;
    }
};

// Coordinates of a list of millions of rows outgrow int only past about 130 million titles;
// kept in range rather than wrapped.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Rounds toward minus infinity, where plain division rounds toward zero: with a height of 20, -1
// gives -1 and -21 gives -2, so a point just above the list does not count as row 0.
int floorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

TitleList::TitleList(QWidget* parent) : QListView(parent) {
    // The view does not take ownership of a delegate; having the list as parent is what deletes
    // it.
    setItemDelegate(new LineHighRows(this));
    // Some styles scroll item views by pixels, which leaves the top row cut.
    setVerticalScrollMode(ScrollPerItem);
    // Rows are as wide as the list; a long title is cut at its edge, never scrolled to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
}

// Shrinks the list to whole rows. With a place 200 high, a frame of 1 and rows of 20, (200 - 2) /
// 20 gives 9 rows and a height of 182. The first call remembers the height as the place to fill,
// and later calls start from it again; starting from the already fitted height would make the list
// smaller with each font change.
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
    // Before the first fitRowsToFont() there is no remembered place, so a font set earlier leaves
    // the size alone.
    if (metricsChanged && m_placeHeight != 0) fitRowsToFont();
}

// Draws the titles into an image that is thrown away, so that the font work is done before the
// list's own first paint. The font, width and eliding are the list's, which makes the glyphs the
// same. The model is not touched, only the strings passed in.
void drawTitlesAhead(const QListView& list, const QStringList& titles) {
    if (titles.isEmpty()) return;
    const QFontMetrics metrics(list.font());
    const int frame = list.frameWidth();
    const int width = std::max(1, list.width() - 2 * frame);
    const int shown = std::max(1, (list.height() - 2 * frame) / metrics.height());
    // The format of a window's back buffer, whose glyphs the raster engine keeps alike.
    QImage scratch(width, metrics.height(), QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(list.font());
    for (qsizetype i = 0; i < std::min<qsizetype>(shown, titles.size()); ++i)
        painter.drawText(0, metrics.ascent(),
                         metrics.elidedText(titles[i], list.textElideMode(), width));
}

int TitleList::rows() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex TitleList::rowIndex(int row) const {
    return model() != nullptr ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

// Measures the last row and lets it stand for all of them. While there are no rows the size stays
// invalid and is not kept, so the next call measures again; rowHeight() and rowRect() depend on
// this.
QSize TitleList::rowSize() const {
    if (m_rowSize.isValid()) return m_rowSize;
    const int count = rows();
    if (count <= 0) return {};
    const QModelIndex sample = rowIndex(count - 1);  // QListView's choice: often the widest
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample);
    if (delegate == nullptr) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    m_rowSize = delegate->sizeHint(option, sample);
    return m_rowSize;
}

// In content coordinates, with row 0 at the top whatever the scroll position; visualRect() gives
// the place in the viewport. The product is taken in 64 bits so that it is clamped before it can
// overflow.
QRect TitleList::rowRect(int row) const {
    const QSize size = rowSize();
    return {0, clampToInt(std::int64_t{row} * size.height()),
            std::max(size.width(), viewport()->width()), size.height()};
}

// Finds the rows that an area in content coordinates meets; callers read last < first as none.
// With 5 rows of 20, an area from 30 to 69 gives rows 1 to 3, one starting at 100 still gives row
// 4, and one starting at 101 gives none.
TitleList::Rows TitleList::rowsIn(const QRect& area) const {
    const int count = rows();
    const int height = rowHeight();
    if (count <= 0 || height <= 0 || area.right() < 0) return {};
    // A row reaches from its top to the next row's top; an area starting on the bottom edge
    // of the last row still meets it, as in QListView.
    if (std::int64_t{area.top()} > std::int64_t{count} * height) return {};
    const int first = std::clamp(floorDivide(area.top(), height), 0, count - 1);
    // Clamping has turned an area wholly above the list into row 0, so it is ruled out here.
    if (std::int64_t{first} * height > area.bottom()) return {};
    return {first, std::min(count - 1, floorDivide(area.bottom(), height))};
}

int TitleList::closestRow(const QRect& target, Rows rows) const {
    if (rows.last < rows.first || rowHeight() <= 0) return -1;
    // All rows share one column, so the nearest is the one nearest in height.
    return std::clamp(target.top() / rowHeight(), rows.first, rows.last);
}

int TitleList::horizontalOffset() const {
    return 0;
}

int TitleList::verticalOffset() const {
    return clampToInt(std::int64_t{verticalScrollBar()->value()} * rowHeight());
}

QRect TitleList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() ||
        index.row() >= rows())
        return {};
    const QRect rect = rowRect(index.row());
    if (!rect.isValid()) return {};
    return rect.translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex TitleList::indexAt(const QPoint& point) const {
    const Rows hit =
        rowsIn(QRect(point + QPoint(horizontalOffset(), verticalOffset()), QSize(1, 1)));
    if (hit.last < hit.first) return {};
    const QModelIndex index = rowIndex(hit.last);
    // rowsIn() also accepts the edge just below the last row, so the point is checked against the
    // row's real rectangle; a click there hits nothing.
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void TitleList::doItemsLayout() {
    m_rowSize = QSize();  // the font, the style or the titles may have changed
    // Not QListView's layout, which would place every row.
    QAbstractItemView::doItemsLayout();
}

void TitleList::reset() {
    // The number belongs to the rows from before the reset and would highlight an unrelated one.
    m_hoverRow = -1;
    QListView::reset();
}

void TitleList::updateGeometries() {
    QScrollBar& bar = *verticalScrollBar();
    const int count = rows();
    const int height = rowHeight();
    const int shown = viewport()->height();
    if (geometry().isEmpty() || count <= 0 || height <= 0) {
        bar.setRange(0, 0);
    } else {
        // The steps QListView takes: a row each, a page of the rows that fit whole; where all
        // fit, a page of one more than there are.
        const bool allFit = std::int64_t{count} * height <= shown;
        const int page = allFit ? count + 1 : shown / height;
        bar.setSingleStep(1);
        bar.setPageStep(page);
        // The last value puts the final page at the top: 100 rows of 20 in a viewport of 210 give
        // a page of 10 and a range of 0 to 90, where rows 90 to 99 show whole.
        bar.setRange(0, allFit ? 0 : count - page);
    }
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void TitleList::scrollContentsBy(int dx, int dy) {
    // The scroll bar counts rows; the viewport moves by pixels.
    const int pixels = clampToInt(std::int64_t{dy} * rowHeight());
    // Areas still waiting to be repainted must move along with the pixels, or the repaint would
    // miss them.
    scrollDirtyRegion(dx, pixels);
    viewport()->scroll(dx, pixels);
}

void TitleList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // From here on the smallest move is wanted: a row above the viewport goes to its top, one
    // below to its bottom.
    if (hint == EnsureVisible && rect.top() < area.top())
        hint = PositionAtTop;
    else if (hint == EnsureVisible && rect.bottom() > area.bottom())
        hint = PositionAtBottom;
    if (hint == EnsureVisible) return;  // taller or wider than the list: left where it is
    // The rows that fit above and with it: every one but the last must leave a row's room.
    const int row = index.row();
    // Counts the row itself and is limited by the rows above it. In a viewport of 210 with rows of
    // 20, row 50 gives 10, so PositionAtBottom starts at row 41 and PositionAtCenter at 45; row 3
    // gives 4 and starts at 0.
    const int fit = std::clamp(area.height() / rect.height() - 1, 0, row) + 1;
    int top = row;
    if (hint == PositionAtBottom) top = row - fit + 1;
    if (hint == PositionAtCenter) top = row - fit / 2;
    verticalScrollBar()->setValue(top);
}

QModelIndex TitleList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rows();
    const QModelIndex current = currentIndex();
    // With no current row, any key goes to the first one; an empty list yields an invalid index.
    if (!current.isValid()) return count > 0 ? rowIndex(0) : QModelIndex();
    const int row = current.row();
    switch (action) {
        case MoveUp:
        case MovePrevious:
            return row > 0 ? rowIndex(row - 1) : current;
        case MoveDown:
        case MoveNext:
            return row + 1 < count ? rowIndex(row + 1) : current;
        case MoveHome:
            return rowIndex(0);
        case MoveEnd:
            return rowIndex(count - 1);
        case MoveLeft:
        case MoveRight:
            return current;  // one column
        case MovePageUp:
        case MovePageDown:
            break;
    }
    // QListView's walk a pixel at a time from a page away back toward the current row, to
    // the first row that lies within a page of it.
    const QRect from = rowRect(row);
    if (from.isEmpty()) return rowIndex(0);
    const int page = viewport()->height();
    const int contentsHeight = clampToInt(std::int64_t{count} * from.height());
    QRect probe = from;
    int found = -1;
    if (action == MovePageUp) {
        // With rows of 20 and a page of 210, page up from row 50 (1000 to 1019) starts the probe
        // at 791. Rows 39 and 40 are passed over because their tops are not below 1019 - 210 =
        // 809; row 41, at 820, is taken, so rows 41 to 50 fill the page.
        probe.moveTop(probe.top() - page + 1);
        if (probe.top() < probe.height()) {
            probe.setTop(0);
            probe.setBottom(1);
        }
        while (found < 0 || rowRect(found).top() <= from.bottom() - page || probe.top() <= 0) {
            probe.translate(0, 1);
            if (probe.bottom() <= 0) return current;
            found = closestRow(from, rowsIn(probe));
        }
    } else {
        // The mirror case: from row 50 the probe starts at 1209 and climbs. Row 60 ends at 1219,
        // not before 1000 + 210, so row 59, ending at 1199, is taken.
        probe.moveTop(probe.top() + page - 1);
        if (probe.bottom() > contentsHeight - probe.height()) {
            probe.setTop(contentsHeight - 1);
            probe.setBottom(contentsHeight);
        }
        while (found < 0 || rowRect(found).bottom() >= from.top() + page ||
               probe.bottom() > contentsHeight) {
            probe.translate(0, -1);
            if (probe.top() >= contentsHeight) return current;
            found = closestRow(from, rowsIn(probe));
        }
    }
    return rowIndex(found);
}

bool selectsCurrentRow(const QItemSelectionModel* selections, const QModelIndex& current,
                       const QKeyEvent& event) {
    const bool step = event.key() == Qt::Key_Down || event.key() == Qt::Key_Up;
    return step && event.modifiers() == Qt::NoModifier && current.isValid() &&
           selections != nullptr && !selections->isSelected(current);
}

void TitleList::keyPressEvent(QKeyEvent* event) {
    // The view makes the first row current, unselected, when it first takes the focus: the
    // first step from there selects that row, as in a list box with nothing selected.
    if (selectsCurrentRow(selectionModel(), currentIndex(), *event)) {
        selectionModel()->setCurrentIndex(currentIndex(), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Picks rows in three ways: a one-pixel rectangle is a single point, a drag takes each row it
// touches, and otherwise the two corners name the ends of a range, in either order.
void TitleList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (selectionModel() == nullptr) return;
    const QPoint offset(horizontalOffset(), verticalOffset());
    const auto rowAt = [&](QPoint point) {
        const Rows hit = rowsIn(QRect(point + offset, QSize(1, 1)));
        return hit.last >= hit.first ? hit.last : -1;
    };
    Rows chosen;
    if (rect.width() == 1 && rect.height() == 1) {
        chosen.first = chosen.last = rowAt(rect.topLeft());
    } else if (state() == DragSelectingState) {
        chosen = rowsIn(rect.translated(offset));
    } else {
        const int top = rowAt(rect.topLeft());
        const int bottom = rowAt(rect.bottomRight());
        if (top >= 0 && bottom >= 0) chosen = {std::min(top, bottom), std::max(top, bottom)};
    }
    QItemSelection selection;
    if (chosen.first >= 0 && chosen.last >= chosen.first)
        selection.select(rowIndex(chosen.first), rowIndex(chosen.last));
    // Sent even when no row was hit, so that a command which clears still removes the old
    // selection.
    selectionModel()->select(selection, command);
}

QRegion TitleList::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        // A range is one unbroken block in a single column, so its first and last rows give the
        // whole rectangle without visiting those between.
        const QRect rect(visualRect(rowIndex(range.top())).topLeft(),
                         visualRect(rowIndex(range.bottom())).bottomRight());
        if (shown.intersects(rect)) region += rect;
    }
    return region;
}

bool TitleList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverMove:
        case QEvent::HoverEnter:
            // Recorded before the base class handles the event; off the rows, indexAt() is invalid
            // and its row is -1, which matches no row in paintEvent().
            m_hoverRow = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row();
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            m_hoverRow = -1;
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void TitleList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    if (isVisible()) m_hoverRow = indexAt(event->position().toPoint()).row();
}

void TitleList::verticalScrollbarValueChanged(int value) {
    QListView::verticalScrollbarValueChanged(value);
    // Scrolling moves the rows under a mouse that stays still and sends no move event, so the
    // hovered row is looked up again.
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(mouse)) m_hoverRow = indexAt(mouse).row();
}

void TitleList::paintEvent(QPaintEvent* event) {
    if (itemDelegate() == nullptr) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The selected row keeps its highlight when the list loses the focus or the window is
    // in the background, as a classic list box keeps it: every style then paints it as in
    // the active, focused list (the view would leave this state out without the focus).
    option.state |= QStyle::State_Active;
    QStylePainter painter(viewport());
    const Rows painted = rowsIn(event->rect().translated(horizontalOffset(), verticalOffset()));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    for (int row = painted.first; row <= painted.last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        option.rect.setWidth(std::min(viewport()->width(), option.rect.width()));
        option.state = state;
        if (selections != nullptr && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!rowEnabled) option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, row == m_hoverRow);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TitleList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        // Only the first index of each change is announced; value(0) of an empty list is an
        // invalid index, which tellAccessibility() drops.
        tellAccessibility(QAccessible::SelectionAdd, selected.indexes().value(0));
        tellAccessibility(QAccessible::SelectionRemove, deselected.indexes().value(0));
    }
    // Not QListView's, which looks the row up in the per-row layout this list never builds.
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TitleList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive()) tellAccessibility(QAccessible::Focus, current);
}

void TitleList::tellAccessibility(QAccessible::Event type, const QModelIndex& index) {
    if (!index.isValid()) return;
    // No row is ever hidden, so a row's place among the shown ones is its number.
    QAccessibleEvent event(this, type);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}
