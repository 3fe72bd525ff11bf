// Changing an entry in place: F2 or the list's context menu opens the new-entry window filled
// with the selected entry; its confirm button rewrites the library with the entry at its place.
#include <QListView>
#include <QString>

#include "library/blank_lines.h"
#include "library/entry_change.h"
#include "ui/common/content_view.h"
#include "ui/common/message_box.h"
#include "ui/common/u16string_qstring.h"
#include "ui/entry/entry_messages.h"
#include "ui/entry/form2.h"
#include "ui/main/form1.h"
#include "ui/main/title_list_model.h"

namespace {

// What the content box shows of a content: without the line break it begins with, its blank
// lines empty, lines broken as the box breaks them.
QString boxText(std::u16string_view content) {
    constexpr std::u16string_view lineBreak = u"\r\n";
    if (content.substr(0, lineBreak.size()) == lineBreak) content.remove_prefix(lineBreak.size());
    QString text = toQString(quarnel::blank_lines::shown(content));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

const QString& cannotChangeMessage() {
    static const QString text = QStringLiteral("该条已被删除或没有标题，无法修改！");
    return text;
}

}  // namespace

void Form1::changeSelectedEntry() {
    const int row = selectedRow();
    if (row < 0 || row >= m_entries.entryCount()) return;
    const auto i = static_cast<std::size_t>(row);
    // Row i shows titles()[i]: an empty row is a deleted entry or one without a title, which
    // the window would refuse to save.
    const std::u16string title = m_entries.titles()[i];
    if (title.empty()) {
        notice(cannotChangeMessage());
        return;
    }
    Form2::openToChange(toQString(title), boxText(m_entries.contents()[i]),
                        [this, row](const QString& newTitle, const QString& newContent) {
                            return commitChange(row, newTitle, newContent);
                        });
}

bool Form1::commitChange(int row, const QString& title, const QString& content) {
    const auto i = static_cast<std::size_t>(row);
    // Deleted while the window was open.
    if (m_entries.titles()[i].empty()) {
        notice(cannotChangeMessage());
        return false;
    }
    const quarnel::Status changed =
        quarnel::changeEntry(*m_libraryFile, m_entries, i, toView(title), toView(content));
    // The row and the view show what the slot now holds, saved or put back.
    m_titleModel->titleChanged(row);
    if (selectedRow() == row) showEntryContent();
    if (changed) return true;
    notice(entry::saveFailedMessage(changed.error(), title, content));
    return false;
}
