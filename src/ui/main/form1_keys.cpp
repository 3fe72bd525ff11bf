// The keyboard beyond the classic window: every command without the mouse, through the
// controls that are there (no new control, caption or message).
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <functional>

#include "library/blank_lines.h"
#include "ui/common/search_box.h"
#include "ui/common/u16string_qstring.h"
#include "ui/main/form1.h"

namespace {

// The shortcut is a child of `owner`, which deletes it, and `owner` is also the connection's
// context, so `action` can't run once `owner` is gone. With Qt::WidgetShortcut the keys work only
// while `owner` itself has the focus; with Qt::WindowShortcut, from any control of its window.
void addShortcut(QWidget& owner, const QKeySequence& keys, Qt::ShortcutContext context,
                 const std::function<void()>& action) {
    auto* shortcut = new QShortcut(keys, &owner);
    shortcut->setContext(context);
    QObject::connect(shortcut, &QShortcut::activated, &owner, action);
}

}  // namespace

QString clipboardText(std::u16string_view content) {
    // A content begins with the line break that ends its title line; the user copies code.
    constexpr std::u16string_view lineBreak = u"\r\n";
    // substr clamps to the length, so an empty content passes through unchanged. One break at most
    // is dropped: "\r\n\r\nA" keeps its blank first line.
    if (content.substr(0, lineBreak.size()) == lineBreak) content.remove_prefix(lineBreak.size());
    QString text = toQString(quarnel::blank_lines::shown(content));
#ifndef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// Dereferences List1, Text2 and three of the buttons, so it must run after createControls, as
// loadHandler has it.
void Form1::connectKeys() {
    addShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key_F), Qt::WindowShortcut,
                [this] { focusSearchBox(); });
    addShortcut(*this, QKeySequence(Qt::Key_F3), Qt::WindowShortcut, [this] { findNextTitle(); });
    addShortcut(*this, QKeySequence(Qt::SHIFT | Qt::Key_F3), Qt::WindowShortcut,
                [this] { findNextInContents(); });
    addShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key_N), Qt::WindowShortcut,
                [this] { onCommand7Click(); });
    // Bound to the list alone, so that Delete pressed in the search box still edits its text.
    addShortcut(*List1, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut,
                [this] { onCommand5Click(); });

    auto* copy = new QAction(QStringLiteral("复制内容"), List1);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &Form1::copySelectedContent);
    // Adding the action to List1 both makes its shortcut work there and, under ActionsContextMenu,
    // puts it in the context menu, in the order added.
    List1->addAction(copy);
    auto* change = new QAction(QStringLiteral("修改"), List1);
    change->setShortcut(QKeySequence(Qt::Key_F2));
    change->setShortcutContext(Qt::WidgetShortcut);
    connect(change, &QAction::triggered, this, &Form1::changeSelectedEntry);
    List1->addAction(change);
    List1->setContextMenuPolicy(Qt::ActionsContextMenu);

    List1->setToolTip(
        QStringLiteral("Delete：删除选中代码\nCtrl+C 或右键菜单：复制内容\nF2 或右键菜单：修改"));
    Text2->setToolTip(
        QStringLiteral("Enter：查找标题\nShift+Enter：在标题和内容中查找\n"
                       "Ctrl+F：到查找框\nF3：查找下一个标题\n"
                       "Shift+F3：在标题和内容中查找下一个"));
    Command4->setToolTip(QStringLiteral("F3：查找下一个"));
    Command5->setToolTip(QStringLiteral("Delete（在目录中）"));
    Command7->setToolTip(QStringLiteral("Ctrl+N"));
}

void Form1::focusSearchBox() {
    // The search group and the More panel share their place.
    if (Command1->text() != QStringLiteral("更多")) toggleMorePanel();
    // After the toggle, since a hidden Text2 could not take the focus. With everything selected,
    // typing replaces the old search text.
    Text2->setFocus(Qt::ShortcutFocusReason);
    Text2->selectAll();
}

void Form1::findNextTitle() {
    const std::u16string text = Text2->searchText();
    // No selection is -1, so the search starts at slot 0; with row 4 selected it starts at 5. The
    // wrapped search can come back to the selected row itself, which selectRow then just shows
    // again.
    const std::size_t after = static_cast<std::size_t>(selectedRow() + 1);
    std::size_t found = m_entries.findTitle(text, after);
    // From the top, unless the first search already began there.
    if (found >= m_entries.slotCount() && after > 0) found = m_entries.findTitle(text);
    // Nothing found: nothing changes, as with the search.
    if (found < m_entries.slotCount())
        selectRow(static_cast<int>(found));
    else
        sayNotFound(text);
}

// Copies from the table, not from Text1, whose overlong lines are shortened for display. Without a
// selected row the clipboard keeps what it had.
void Form1::copySelectedContent() {
    const int row = selectedRow();
    if (row < 0 || row >= m_entries.entryCount()) return;
    QGuiApplication::clipboard()->setText(
        clipboardText(m_entries.contents()[static_cast<std::size_t>(row)]));
}
