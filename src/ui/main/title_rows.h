#pragma once

#include <QListView>

// The title list as a classic list box has it: each row exactly one line of the list's font
// tall, the list shortened to a whole number of rows and scrolled by whole rows, so no row ever
// shows cut; and the current row scrolled fully into view even while the rows are still being
// laid out in batches.
class TitleList : public QListView {
  public:
    explicit TitleList(QWidget* parent = nullptr);

    // Shortens the list to whole rows within the height it has now; run once it has its font
    // and its place. A later change of font or style fits it again within that same height.
    void fitRowsToFont();

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;

  private:
    bool laidOut(const QModelIndex& index) const;
    void layOutEveryRow();

    int m_placeHeight = 0;  // before shortening; 0 until the first fit
};
