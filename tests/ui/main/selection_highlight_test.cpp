// The selected row keeps its highlight when the focus leaves the list, in every style, as a
// classic list box keeps it; so does a match selected in the content view.
#include <gtest/gtest.h>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/search_box.h"
#include "ui/main/form1.h"

namespace {

const QColor pale(0xF0, 0xF0, 0xF0);

// Draws a selected row of an inactive view very pale, as the Windows Vista style does.
class PaleWithoutFocus : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelItemViewItem && (option->state & State_Selected) &&
            !(option->state & State_Active)) {
            painter->fillRect(option->rect, pale);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// The colour at the right end of row `row`, past its text.
QColor rowColour(QListView& list, int row) {
    QApplication::processEvents();
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    return list.viewport()->grab().toImage().pixelColor(rect.right() - 3, rect.center().y());
}

// A style may tint the focused row a shade (Fusion); a lost highlight differs by far more.
bool alike(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

TEST(SelectionHighlight, selectedRow_looksTheSameWithAndWithoutTheFocusInEveryStyle) {
    FreshStart run;
    Form1& form = run.open("----------A\r\na\r\n----------B\r\nb\r\n");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.selectRow(0);
    // Some palettes (and systems) give an unfocused selection another colour.
    QPalette palette = form.List1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, pale);
    form.List1->setPalette(palette);
    for (const QString& name : QStyleFactory::keys()) {
        for (const bool vistaLike : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (vistaLike ? ", pale without focus" : ""));
            QStyle* base = QStyleFactory::create(name);
            const std::unique_ptr<QStyle> style(vistaLike ? new PaleWithoutFocus(base) : base);
            form.List1->setStyle(style.get());
            form.List1->setFocus();
            const QColor focused = rowColour(*form.List1, 0);
            EXPECT_FALSE(alike(focused, rowColour(*form.List1, 1)));  // the highlight shows
            form.Text2->setFocus();
            ASSERT_FALSE(form.List1->hasFocus());
            const QColor unfocused = rowColour(*form.List1, 0);
            EXPECT_TRUE(alike(unfocused, focused))
                << unfocused.name().toStdString() << " vs " << focused.name().toStdString();
            form.List1->setStyle(nullptr);
        }
    }
}

TEST(SelectionHighlight, contentView_selectsInTheSameColoursWithoutTheFocus) {
    testApplication();
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Inactive, QPalette::Highlight, pale);
    QApplication::setPalette(palette);
    {
        ContentView view;
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            EXPECT_EQ(view.palette().color(QPalette::Inactive, role),
                      view.palette().color(QPalette::Active, role));
    }
    QApplication::setPalette(before);
}

}  // namespace
