// Changing an entry in place: F2 or the list's context menu opens the new-entry window filled
// with the selected entry; its confirm button rewrites the library with the entry at its place.
#include <QListView>
#include <QPointer>
#include <QString>

#include "library/blank_lines.h"
#include "library/entry_change.h"
#include "ui/common/content_view.h"
#include "ui/common/display_text.h"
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

// Whether a line of `text` (lines separated by CR LF) is too long for a text box to lay out.
bool hasOverlongLine(std::u16string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        if (end - start > maxShownLineLength) return true;
        start = end + 2;
    }
    return false;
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
    const std::u16string content = m_entries.contents()[i];
    if (title.size() > maxShownLineLength || hasOverlongLine(content)) {
        notice(QStringLiteral("这条代码有超过 %1 个字符的行，无法在窗口中修改。")
                   .arg(maxShownLineLength));
        return;
    }
    const QPointer<Form1> self(this);
    Form2::openToChange(toQString(title), boxText(content),
                        [self, row](const QString& newTitle, const QString& newContent) {
                            return self && self->commitChange(row, newTitle, newContent);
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
