// Command5: deleting the selected entries.
#include <QListView>
#include <algorithm>
#include <vector>

#include "ui/common/content_view.h"
#include "ui/common/failure_message.h"
#include "ui/common/message_box.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

void Form1::onCommand5Click() {
    // The selected rows in ascending order: the passes visit positions from 0 up, and asking
    // the selection avoids walking every row of a large library.
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : List1->selectionModel()->selectedIndexes()) {
        if (index.row() >= 0 && index.row() < m_entries.entryCount())
            rows.push_back(static_cast<std::size_t>(index.row()));
    }
    std::sort(rows.begin(), rows.end());

    // Row i shows titles()[i], so an empty row is an empty title.
    const auto titles = m_entries.titles();
    if (std::any_of(rows.begin(), rows.end(), [&](std::size_t i) { return titles[i].empty(); })) {
        notice(QStringLiteral("该条已被删除无需再次删除！"), platform::Buttons::Ok);
        return;
    }
    if (notice(QStringLiteral("确认要删除？"), platform::Buttons::YesNo) != platform::Button::Yes)
        return;

    // The table as it was, for a deletion that is not saved (its storage is shared, not copied).
    const quarnel::EntryTable before = m_entries;
    for (const std::size_t i : rows) {
        m_entries.blank(i);
        m_titleModel->titleChanged(static_cast<int>(i));  // that row alone is repainted
        setContentText({});
    }

    const quarnel::Status rewritten = m_libraryFile->rewriteLibrary(m_entries);
    // Another copy's cut-off write, met on the way: said before what became of this one.
    if (const auto found = m_libraryFile->takeInterruptedWrite())
        notice(interruptedWriteMessage(*found), platform::Buttons::Ok);
    if (rewritten) {
        // Shown first; then the system may free the replaced file's blocks.
        repaint();
        m_libraryFile->letGoOfReplaced();
        return;
    }
    // Not saved: the entries come back, so that no later deletion saves this one with its own.
    // Where the file will hold the deletion after all, the rows stay blank, as it will.
    if (!rewritten.error().mayBeSaved) {
        m_entries = before;
        for (const std::size_t i : rows) m_titleModel->titleChanged(static_cast<int>(i));
    }
    notice(failureMessage(rewritten.error()), platform::Buttons::Ok);
}
