// The title list keeps whole rows: a viewport of whole rows on every frame width, and after
// every way of scrolling a top row that starts at the viewport's top and a current row in full.
#include <gtest/gtest.h>
#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "fresh_start.h"
#include "ui/common/font_substitutes.h"
#include "ui/main/title_rows.h"

namespace {

// A style that, like some platforms' own, scrolls item views by pixels.
class ScrollsByPixels : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ItemView_ScrollMode) return QAbstractItemView::ScrollPerPixel;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

std::unique_ptr<QStyle> makeStyle(const char* name) {
    testApplication();
    if (QByteArrayView(name) == "pixels")
        return std::make_unique<ScrollsByPixels>(QStyleFactory::create(QStringLiteral("Fusion")));
    return std::unique_ptr<QStyle>(QStyleFactory::create(QString::fromLatin1(name)));
}

constexpr QRect place{16, 112, 449, 84};  // the layout's 6735 x 1260 twips
constexpr int line = 16;                  // 宋体 12 pt
constexpr int rowCount = 50000;

// The list as the main window sets it up, in batches small enough that the layout has not
// reached the end when the test begins.
class ShownList {
  public:
    explicit ShownList(QStyle& style) {
        QStringList titles;
        for (int i = 0; i < rowCount; ++i) titles << QStringLiteral("title %1").arg(i);
        model.setStringList(titles);
        window.resize(600, 300);
        list.setStyle(&style);
        list.setFont(songti(12));
        list.setModel(&model);
        list.setUniformItemSizes(true);
        list.setLayoutMode(QListView::Batched);
        list.setBatchSize(100);
        list.setGeometry(place);
        list.fitRowsToFont();
        window.show();
        list.setFocus();
    }

    int topRowOffset() const { return list.visualRect(list.indexAt(QPoint(1, 0))).top(); }

    QStringListModel model;
    QWidget window;
    TitleList list{&window};
};

TEST(TitleListFit, viewport_holdsWholeRowsForEveryFrameWidthAndAfterAStyleChange) {
    const auto fusion = makeStyle("Fusion");
    const auto windows = makeStyle("Windows");
    const struct {
        QStyle* fittedUnder;
        QStyle* shownUnder;
        int frame;
    } cases[] = {
        {fusion.get(), fusion.get(), 1},
        {windows.get(), windows.get(), 2},
        {fusion.get(), windows.get(), 2},
        {windows.get(), fusion.get(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownUnder->name().toStdString() + " after " +
                     c.fittedUnder->name().toStdString());
        ShownList shown(*c.fittedUnder);
        TitleList& list = shown.list;
        list.setStyle(c.shownUnder);
        ASSERT_EQ(list.frameWidth(), c.frame);
        ASSERT_EQ(QFontMetrics(list.font()).height(), line);
        EXPECT_EQ(list.viewport()->height() % line, 0) << list.viewport()->height();
        EXPECT_LE(list.height(), place.height());
        EXPECT_GT(list.height(), place.height() - line);
        EXPECT_EQ(list.geometry().topLeft(), place.topLeft());
    }
}

struct Step {
    const char* name;
    std::function<void(TitleList&)> scroll;
    int current;  // the current row after it; -1: scrolling alone, the current row stays
};

void press(TitleList& list, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(&list, key);
}

// Each opening comes before the batches reach the end, where a row has no place yet.
const Step openings[] = {
    {"End", [](TitleList& l) { press(l, Qt::Key_End); }, rowCount - 1},
    {"row chosen by the program",
     [](TitleList& l) { l.setCurrentIndex(l.model()->index(rowCount / 2 + 7, 0)); },
     rowCount / 2 + 7},
};

const Step steps[] = {
    {"Home", [](TitleList& l) { press(l, Qt::Key_Home); }, 0},
    // Five rows show: the first Page Down goes to the bottom one, the next a page on.
    {"Page Down", [](TitleList& l) { press(l, Qt::Key_PageDown); }, 4},
    {"Page Down again", [](TitleList& l) { press(l, Qt::Key_PageDown); }, 8},
    {"scroll bar dragged",
     [](TitleList& l) {
         QScrollBar& bar = *l.verticalScrollBar();
         bar.setValue(bar.maximum() / 3 + 7);
     },
     -1},
    {"wheel",
     [](TitleList& l) {
         QWheelEvent wheel(QPointF(10, 10), l.viewport()->mapToGlobal(QPointF(10, 10)),
                           QPoint(0, -50), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(l.viewport(), &wheel);
     },
     -1},
    {"Ctrl+End", [](TitleList& l) { QTest::keyClick(&l, Qt::Key_End, Qt::ControlModifier); },
     rowCount - 1},
    {"Up", [](TitleList& l) { press(l, Qt::Key_Up, 7); }, rowCount - 8},
};

void expectWholeRows(const ShownList& shown, const Step& step) {
    SCOPED_TRACE(step.name);
    const TitleList& list = shown.list;
    EXPECT_EQ(shown.topRowOffset(), 0);
    if (step.current < 0) return;
    EXPECT_EQ(list.currentIndex().row(), step.current);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.currentIndex())))
        << "row " << list.currentIndex().row();
}

TEST(TitleListScroll, everyWayOfScrolling_showsWholeRowsAndTheCurrentRowInFull) {
    for (const char* styleName : {"Fusion", "Windows", "pixels"}) {
        for (const Step& opening : openings) {
            SCOPED_TRACE(::testing::Message() << styleName << ", first " << opening.name);
            const auto style = makeStyle(styleName);
            ShownList shown(*style);
            TitleList& list = shown.list;
            QApplication::processEvents();
            ASSERT_FALSE(list.visualRect(list.model()->index(rowCount - 1, 0)).isValid())
                << "the batches reached the end before the test began";
            opening.scroll(list);
            expectWholeRows(shown, opening);
            for (const Step& step : steps) {
                step.scroll(list);
                expectWholeRows(shown, step);
            }
        }
    }
}

}  // namespace
