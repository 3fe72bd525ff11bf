// Browsing and the title search.
#include <QListView>

#include "ui/common/content_view.h"
#include "ui/common/display_text.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

void Form1::onList1Click() {
    showEntryContent();
}

int Form1::selectedRow() const {
    const QModelIndexList selected = List1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void Form1::showEntryContent() {
    // Row i is slot i, so the view shows the selected row's own entry even when another
    // entry has the same title, and a click costs the same on any size of library. A deleted
    // entry's content is empty, so its row empties and hides the view, as does no selection.
    const int row = selectedRow();
    if (row < 0 || row >= m_entries.entryCount()) {
        setContentText({});
        return;
    }
    setContentText(m_entries.contents()[static_cast<std::size_t>(row)]);
}

void Form1::setContentText(std::u16string_view content) {
    // textChanged runs updateContentViewVisibility.
    Text1->setPlainText(contentDisplayText(content));
}

void Form1::updateContentViewVisibility() {
    Text1->setVisible(!Text1->document()->isEmpty());
}

void Form1::selectRow(int row) {
    const QModelIndex index = m_titleModel->index(row);
    if (selectedRow() == row) {
        showEntryContent();  // no selection change, so no click from the view
    } else {
        List1->setCurrentIndex(index);  // the selection change runs showEntryContent
    }
    // The view scrolls to a new current row by itself only while it shows, and not at all to
    // the row already selected.
    List1->scrollTo(index);
}

void Form1::searchTitles() {
    // Nothing found (an empty library included): nothing changes.
    const std::size_t found = m_entries.findTitle(Text2->searchText());
    if (found < m_entries.slotCount()) selectRow(static_cast<int>(found));
}
