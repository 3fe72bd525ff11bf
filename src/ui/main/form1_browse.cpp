// Browsing, the title search and the search of titles and contents.
#include <QListView>
#include <QTextCursor>

#include "library/content_search.h"

#include "ui/common/content_view.h"
#include "ui/common/display_text.h"
#include "ui/common/passing_tip.h"
#include "ui/common/search_box.h"
#include "ui/common/u16string_qstring.h"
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
    // Nothing found (an empty library included): nothing changes but the tooltip.
    const std::u16string text = Text2->searchText();
    const std::size_t found = m_entries.findTitle(text);
    if (found < m_entries.slotCount())
        selectRow(static_cast<int>(found));
    else
        sayNotFound(text);
}

void Form1::searchContents() {
    showFoundInContents(Text2->searchText(), 0);
}

void Form1::findNextInContents() {
    showFoundInContents(Text2->searchText(), static_cast<std::size_t>(selectedRow() + 1));
}

void Form1::showFoundInContents(const std::u16string& text, std::size_t after) {
    std::size_t found = quarnel::findEntry(m_entries, text, after);
    // From the top, unless the search already began there.
    if (found >= m_entries.slotCount() && after > 0) found = quarnel::findEntry(m_entries, text);
    if (found >= m_entries.slotCount()) {
        sayNotFound(text);
        return;
    }
    selectRow(static_cast<int>(found));
    // The view shows the content as the screen has it: lines broken by LF, blank lines empty.
    QString shown = toQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype at = Text1->toPlainText().indexOf(shown);
    if (at < 0) return;  // in the title only
    QTextCursor match(Text1->document());
    match.setPosition(static_cast<int>(at));
    match.setPosition(static_cast<int>(at + shown.size()), QTextCursor::KeepAnchor);
    Text1->setTextCursor(match);
    Text1->ensureCursorVisible();
}

void Form1::sayNotFound(std::u16string_view text) {
    // Below the search box, for a few seconds; line breaks in the text as arrows.
    QString shown = toQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    constexpr qsizetype kShown = 40;
    if (shown.size() > kShown) shown = shown.left(kShown) + QStringLiteral("…");
    if (!m_notFoundTip) m_notFoundTip = new PassingTip(*Text2);
    m_notFoundTip->showText(QStringLiteral("没有找到“%1”").arg(shown), kNotFoundMilliseconds);
}
