#pragma once

#include <QAccessible>
#include <QListView>

// The title list as a classic list box has it: each row exactly one line of the list's font
// tall, the list shortened to a whole number of rows and scrolled by whole rows, so no row ever
// shows cut.
//
// Every row is as tall as every other, so where a row is follows from its number alone. The
// list places, paints, hit-tests, scrolls and moves the cursor as QListView does with uniform
// rows in one column, but keeps nothing per row: QListView's own layout fills two arrays of an
// entry per row and walks them on every layout, a cost that grows with the library (about 7 ms
// of a start-up at a million titles, 13 ms at three million).
//
// Why this view and not a plain QListView with setUniformItemSizes(true): the launch figures.
// Measured on 2 Jan 2027 with the Release build, bench/launch on four pinned cores, the same
// build with only the class's overrides removed (a plain QListView with uniform rows, this
// delegate and the fit kept):
//   launch_1M  this view 48 ms, 1.08 x;  plain QListView 104-105 ms, 2.36-2.42 x (goal 1.50 x)
//   launch_3M  this view 56 ms, 1.07 x;  plain QListView 205-222 ms, 3.56-3.69 x (goal 1.50 x)
//   rss_1M     this view 1.12 x;         plain QListView 1.21 x (goal 1.20 x)
// click_10k and click_1M hold either way (0.96-1.11 x, goal 1.20 x).
class TitleList : public QListView {
  public:
    explicit TitleList(QWidget* parent = nullptr);

    // Shortens the list to whole rows within the height it has now; run once it has its font
    // and its place. A later change of font or style fits it again within that same height.
    void fitRowsToFont();

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    // Rows first..last; none when last < first.
    struct Rows {
        int first = 0;
        int last = -1;
    };

    int rows() const;
    QModelIndex rowIndex(int row) const;
    // One row's size as the delegate gives it, measured on the last row as QListView does.
    QSize rowSize() const;
    int rowHeight() const { return rowSize().height(); }
    // Row `row` in the contents' coordinates: as wide as the viewport, or as its measure.
    QRect rowRect(int row) const;
    // The rows meeting `area` (the contents' coordinates), top to bottom.
    Rows rowsIn(const QRect& area) const;
    // Of `rows`, the one whose middle is nearest to the middle of `target`; -1 when none.
    int closestRow(const QRect& target, Rows rows) const;
    void tellAccessibility(QAccessible::Event event, const QModelIndex& index);

    int m_placeHeight = 0;    // before shortening; 0 until the first fit
    mutable QSize m_rowSize;  // invalid until measured after a layout
    // The row under the mouse, drawn as such by some styles: found again, as QListView finds
    // it, at each hover event, mouse move and scroll.
    int m_hoverRow = -1;
};

// Whether `event` is the step (Up or Down) that selects the current row, unselected: the list
// box's first step with nothing selected.
bool selectsCurrentRow(const QItemSelectionModel* selections, const QModelIndex& current,
                       const QKeyEvent& event);

// Draws `titles` once off screen, as the first rows of `list` will show them: a face's first
// use and a glyph's first drawing are slow (milliseconds for a screenful of Chinese), and this
// can run while the library is still being read.
void drawTitlesAhead(const QListView& list, const QStringList& titles);
