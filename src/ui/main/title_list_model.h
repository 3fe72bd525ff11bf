#pragma once

#include <QAbstractListModel>

#include "library/entry_table.h"

// List1's rows: row i shows titles()[i] of the EntryTable, read on demand (no copy per row),
// in table order, never sorted; a title too long to lay out shows shortened.
class TitleListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit TitleListModel(const quarnel::EntryTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Without the base class's two virtual calls per index: the view's layout asks for one
    // index per row, a million times on a large library.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The table was filled (start-up): every row is new, and the view may read it.
    void tableReloaded();
    // The table's title at `row` changed (the delete command blanks slots).
    void titleChanged(int row);

  private:
    const quarnel::EntryTable& m_table;
    // The table's rows as of the last reload: the table is read only from its reload on, so
    // that a view built before the open shows no row of a table not yet filled.
    int m_rows = 0;
};
