/*
 * Serves the list's rows straight from the entry table, with only a row count of its own; that
 * count bounds index() and data(), so until tableReloaded() sets it no title is read.
 */
#include "ui/main/title_list_model.h"

#include "ui/common/display_text.h"

TitleListModel::TitleListModel(const quarnel::EntryTable& table, QObject* parent)
    : QAbstractListModel(parent), m_table(table) {}

int TitleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QModelIndex TitleListModel::index(int row, int column, const QModelIndex& parent) const {
    return row >= 0 && row < m_rows && column == 0 && !parent.isValid() ? createIndex(row, column)
                                                                        : QModelIndex();
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    // The cut keeps one character past the limit, so a title that is too long still exceeds
    // maxShownTitleLength when titleDisplayText() gets it.
    return titleDisplayText(
        m_table.titles().start(static_cast<std::size_t>(index.row()), maxShownTitleLength + 1));
}

void TitleListModel::tableReloaded() {
    beginResetModel();
    m_rows = m_table.entryCount();
    endResetModel();
}

void TitleListModel::titleChanged(int row) {
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::AccessibleTextRole});
}
