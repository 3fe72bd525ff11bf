// The title list keeps whole rows: a viewport of whole rows on every frame width, and after
// every way of scrolling a top row that starts at the viewport's top and a current row in full.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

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
        // An item view takes its scroll mode from this hint unless the mode was set on the view,
        // so a list that relied on the style would stop between rows here.
        if (hint == SH_ItemView_ScrollMode) return QAbstractItemView::ScrollPerPixel;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A style that, like Windows' own, draws the row under the mouse apart.
class MarksHover : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The tint is laid over what the base style drew. It makes the hovered row part of the
        // picture, so a highlight left on the wrong row after scrolling shows up in the comparison
        // of pictures.
        if (element == PE_PanelItemViewItem && (option->state & State_MouseOver))
            painter->fillRect(option->rect, QColor(255, 0, 0, 96));
    }
};

// "pixels" and "hover" name the two classes above; another name goes to the style factory. The
// application must exist before a style is made. The caller keeps the result alive longer than the
// widgets that use it, since setStyle takes no ownership.
std::unique_ptr<QStyle> makeStyle(const char* name) {
    testApplication();
    if (QByteArrayView(name) == "pixels")
        return std::make_unique<ScrollsByPixels>(QStyleFactory::create(QStringLiteral("Fusion")));
    if (QByteArrayView(name) == "hover")
        return std::make_unique<MarksHover>(QStyleFactory::create(QStringLiteral("Fusion")));
    return std::unique_ptr<QStyle>(QStyleFactory::create(QString::fromLatin1(name)));
}

// At 15 twips to the pixel, 6735 / 15 = 449 and 1260 / 15 = 84.
constexpr QRect place{16, 112, 449, 84};  // the layout's 6735 x 1260 twips
constexpr int line = 16;                  // 宋体 12 pt
constexpr int rowCount = 50000;

// The list as the main window sets it up.
class ShownList {
  public:
    // Style, font and geometry are set before the fit, because the frame width, the row height and
    // the height available decide how many whole rows there is room for. The style must outlive
    // this object.
    explicit ShownList(QStyle& style) {
        QStringList titles;
        for (int i = 0; i < rowCount; ++i) titles << QStringLiteral("title %1").arg(i);
        model.setStringList(titles);
        window.resize(600, 300);
        list.setStyle(&style);
        list.setFont(songti(12));
        list.setModel(&model);
        list.setGeometry(place);
        list.fitRowsToFont();
        window.show();
        list.setFocus();
    }

    // The top of the row under the viewport's first pixel: 0 when that row starts there, negative
    // when it is cut. A list scrolled 7 pixels into a row gives -7.
    int topRowOffset() const { return list.visualRect(list.indexAt(QPoint(1, 0))).top(); }

    QStringListModel model;
    QWidget window;
    // Declared last and so destroyed first: the list leaves its parent before the window deletes
    // its children, and is gone before the model.
    TitleList list{&window};
};

TEST(TitleListFit, viewport_holdsWholeRowsForEveryFrameWidthAndAfterAStyleChange) {
    const auto fusion = makeStyle("Fusion");
    const auto windows = makeStyle("Windows");
    // The last two cases change the frame after the fit. Fitted under a 1-pixel frame, five rows
    // take 82 pixels; a 2-pixel frame would leave 78 of them, which is four rows and 14 pixels.
    // The other way round, 84 pixels would leave 82, five rows and 2 pixels. The list has to fit
    // itself again.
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
        // The numbers of the case rest on this frame width and on the 16-pixel row, so a platform
        // that differs stops here instead of failing further down with misleading heights.
        ASSERT_EQ(list.frameWidth(), c.frame);
        ASSERT_EQ(QFontMetrics(list.font()).height(), line);
        EXPECT_EQ(list.viewport()->height() % line, 0) << list.viewport()->height();
        EXPECT_LE(list.height(), place.height());
        // Together with the line above this allows 69 to 84 pixels: the list may give up less than
        // one row, so it cannot reach whole rows by dropping one that had room.
        EXPECT_GT(list.height(), place.height() - line);
        EXPECT_EQ(list.geometry().topLeft(), place.topLeft());
    }
}

// Steps run one after another on the same list, so the expected row depends on the steps before
// it.
struct Step {
    const char* name;
    std::function<void(TitleList&)> scroll;
    int current;  // the current row after it; -1: scrolling alone, the current row stays
};

void press(QListView& list, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(&list, key);
}

// One notch of the mouse wheel, down.
void wheelDown(QListView& list) {
    // The angle of -120 is one notch. The pixel distance of 50 is three rows and 2 pixels, so a
    // list that followed it literally would end up with a cut top row.
    QWheelEvent wheel(QPointF(10, 10), list.viewport()->mapToGlobal(QPointF(10, 10)),
                      QPoint(0, -50), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &wheel);
}

// The first movement after the list is shown, each a jump far from the top. The steps that follow
// begin with Home, so they expect the same rows after either opening.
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
         // With five rows showing, a bar that counts rows ends at 49995 and is set to 16672. One
         // that counted pixels would end at 799920 and be set to 266647, which is 7 pixels into a
         // row.
         QScrollBar& bar = *l.verticalScrollBar();
         bar.setValue(bar.maximum() / 3 + 7);
     },
     -1},
    {"wheel", [](TitleList& l) { wheelDown(l); }, -1},
    {"Ctrl+End", [](TitleList& l) { QTest::keyClick(&l, Qt::Key_End, Qt::ControlModifier); },
     rowCount - 1},
    {"Up", [](TitleList& l) { press(l, Qt::Key_Up, 7); }, rowCount - 8},
};

void expectWholeRows(const ShownList& shown, const Step& step) {
    SCOPED_TRACE(step.name);
    const TitleList& list = shown.list;
    EXPECT_EQ(shown.topRowOffset(), 0);
    // The wheel and the scroll bar may leave the current row out of view, so only the top row is
    // checked for them.
    if (step.current < 0) return;
    EXPECT_EQ(list.currentIndex().row(), step.current);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.currentIndex())))
        << "row " << list.currentIndex().row();
}

TEST(TitleListScroll, everyWayOfScrolling_showsWholeRowsAndTheCurrentRowInFull) {
    for (const char* styleName : {"Fusion", "Windows", "pixels"}) {
        for (const Step& opening : openings) {
            SCOPED_TRACE(::testing::Message() << styleName << ", first " << opening.name);
            // Made before the list and so destroyed after it, as the list uses the style until its
            // end.
            const auto style = makeStyle(styleName);
            // A new list for each opening, so that each one is really the first scroll the list
            // sees.
            ShownList shown(*style);
            TitleList& list = shown.list;
            QApplication::processEvents();
            opening.scroll(list);
            expectWholeRows(shown, opening);
            for (const Step& step : steps) {
                step.scroll(list);
                expectWholeRows(shown, step);
            }
        }
    }
}

// The list places rows by their number alone; a stock QListView set up alike, with its own
// per-row layout, is the reference for what a user sees and what the window asks of it, but
// for the two ways the title list is a classic list box on purpose (tested apart below): a
// step from the unselected current row selects that row, and the selected row keeps its
// highlight without the focus.
class StockReference : public QListView {
  public:
    using QListView::QListView;

  protected:
    // The key is used up by selecting the row: the current row stays where it is, and only the
    // next key moves it.
    void keyPressEvent(QKeyEvent* event) override {
        if (selectsCurrentRow(selectionModel(), currentIndex(), *event)) {
            selectionModel()->setCurrentIndex(currentIndex(), QItemSelectionModel::ClearAndSelect);
            return;
        }
        QListView::keyPressEvent(event);
    }
    void initViewItemOption(QStyleOptionViewItem* option) const override {
        QListView::initViewItemOption(option);
        // Rows are painted as in an active view even without the focus, so the selection keeps its
        // active colours.
        option->state |= QStyle::State_Active;
    }
};

// What a user can see of a list and what the window can ask of it, taken at one moment. The
// comparison covers every field, the picture pixel by pixel.
struct Seen {
    int current = -1;
    int top = 0;
    int maximum = 0;
    int pageStep = 0;
    std::vector<int> rowsDown;  // the row at every few pixels down the viewport
    QRect currentRect;
    QImage picture;

    bool operator==(const Seen&) const = default;
};

// Used by the test framework to print a mismatch. The picture is left out, so two states can print
// alike and still differ; the test therefore compares the pictures once more by themselves.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << "current " << s.current << ", top " << s.top << " of " << s.maximum << " by "
        << s.pageStep << ", rows";
    for (int row : s.rowsDown) out << ' ' << row;
    return out << ", current at " << s.currentRect.y() << '+' << s.currentRect.height();
}

Seen seen(QListView& list) {
    // Layout and scroll bar updates that are still pending have to run first, or the values read
    // below could belong to the state before the action.
    QApplication::processEvents();
    Seen s;
    s.current = list.currentIndex().row();
    s.top = list.verticalScrollBar()->value();
    s.maximum = list.verticalScrollBar()->maximum();
    s.pageStep = list.verticalScrollBar()->pageStep();
    // The samples begin one pixel above the viewport. At a height of 80 they run -1, 2, 5 and so
    // on to 80, one pixel below it, so the answers just outside both edges are compared too. Each
    // 16-pixel row is hit at least five times.
    for (int y = -1; y <= list.viewport()->height(); y += 3)
        s.rowsDown.push_back(list.indexAt(QPoint(5, y)).row());
    s.currentRect = list.visualRect(list.currentIndex());
    s.picture = list.grab().toImage();
    return s;
}

void click(QListView& list, int y) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
}

// The actions build on each other and their order matters: "Page Up from the end" needs the End
// before it. They take a QListView, so the same code drives both lists, and they work out rows
// from the model, so they also run on an empty one.
const struct Action {
    const char* name;
    std::function<void(QListView&)> act;
} actions[] = {
    {"nothing yet", [](QListView&) {}},
    {"Down", [](QListView& l) { QTest::keyClick(&l, Qt::Key_Down); }},
    {"Down twice", [](QListView& l) { press(l, Qt::Key_Down, 2); }},
    {"Page Down", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageDown); }},
    {"Page Down again", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageDown); }},
    {"Page Up", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageUp); }},
    {"End", [](QListView& l) { QTest::keyClick(&l, Qt::Key_End); }},
    {"Page Down at the end", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageDown); }},
    {"Page Up from the end", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageUp); }},
    {"Up", [](QListView& l) { QTest::keyClick(&l, Qt::Key_Up); }},
    {"click on the second row", [](QListView& l) { click(l, line + line / 2); }},
    {"click on the last pixel", [](QListView& l) { click(l, l.viewport()->height() - 1); }},
    {"Home", [](QListView& l) { QTest::keyClick(&l, Qt::Key_Home); }},
    {"Page Up at the top", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageUp); }},
    {"wheel", wheelDown},
    {"mouse over the third row",
     [](QListView& l) { QTest::mouseMove(l.viewport(), QPoint(30, 2 * line + line / 2)); }},
    {"wheel under the mouse", wheelDown},
    {"Page Down under the mouse", [](QListView& l) { QTest::keyClick(&l, Qt::Key_PageDown); }},
    {"scroll bar to its end",
     [](QListView& l) { l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum()); }},
    {"click on the first row shown", [](QListView& l) { click(l, 2); }},
    {"row chosen by the program",
     [](QListView& l) { l.setCurrentIndex(l.model()->index(l.model()->rowCount() / 2, 0)); }},
    {"scrolled to the last row, centred",
     [](QListView& l) {
         // The last row cannot really be centred, because the scroll bar stops at its end; both
         // lists have to settle on the same place.
         l.scrollTo(l.model()->index(l.model()->rowCount() - 1, 0), QListView::PositionAtCenter);
     }},
    {"scrolled to the first row, at the bottom",
     [](QListView& l) { l.scrollTo(l.model()->index(0, 0), QListView::PositionAtBottom); }},
    {"scrolled to the middle row, at the top",
     [](QListView& l) {
         l.scrollTo(l.model()->index(l.model()->rowCount() / 2, 0), QListView::PositionAtTop);
     }},
    {"Down from there", [](QListView& l) { QTest::keyClick(&l, Qt::Key_Down); }},
};

struct Layout {
    const char* name;
    int rows;
    bool fitted;    // shortened to whole rows, as the main window does
    bool longLast;  // the last title wider than the list
    const char* style;
};

class TitleListAsQListView : public ::testing::TestWithParam<Layout> {};

// Shows one list at a time. Both lie at the same place in the window and need the focus for the
// keys, so the list is hidden again before the other has its turn. The state is recorded after
// every action, giving one entry per action in the same order.
std::vector<Seen> everyAction(QListView& list, QWidget& window) {
    window.show();
    list.show();
    list.setFocus();
    std::vector<Seen> seenAfter;
    for (const Action& action : actions) {
        action.act(list);
        seenAfter.push_back(seen(list));
    }
    list.hide();
    return seenAfter;
}

TEST_P(TitleListAsQListView, everyAction_showsAndAnswersAsTheStockList) {
    const Layout& layout = GetParam();
    const auto style = makeStyle(layout.style);
    QStringList titles;
    for (int i = 0; i < layout.rows; ++i) titles << QStringLiteral("标题 %1").arg(i);
    if (layout.longLast && !titles.isEmpty()) titles.back() += QString(200, QChar(u'长'));
    QStringListModel model(titles);
    QWidget window;
    window.resize(600, 300);
    TitleList subject(&window);
    StockReference reference(&window);
    // Sharing the delegate leaves the views themselves as the source of any difference in the
    // pictures. A view does not own its delegate; the reference is declared after the subject and
    // so is destroyed before it.
    reference.setItemDelegate(subject.itemDelegate());
    // Set explicitly, so the style cannot choose another mode for the reference. Without the next
    // line a title wider than the list could bring up a horizontal bar that takes height from the
    // viewport.
    reference.setVerticalScrollMode(QListView::ScrollPerItem);
    reference.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reference.setUniformItemSizes(true);
    for (QListView* list :
         {static_cast<QListView*>(&subject), static_cast<QListView*>(&reference)}) {
        list->setStyle(style.get());
        list->setFont(songti(12));
        list->setModel(&model);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setGeometry(place);
        list->hide();
    }
    if (layout.fitted) subject.fitRowsToFont();
    // The reference cannot fit itself, so it takes over the subject's size, shortened or not; with
    // different heights the two would page by different numbers of rows.
    reference.resize(subject.size());

    const std::vector<Seen> expected = everyAction(reference, window);
    const std::vector<Seen> got = everyAction(subject, window);
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(actions[i].name);
        EXPECT_EQ(got[i], expected[i]);
        if (got[i] == expected[i]) continue;
        EXPECT_EQ(got[i].picture, expected[i].picture) << "the pictures differ";
        break;  // what follows follows from it
    }
}

// The row counts lie around the page of five: none, fewer, exactly five, one more, and many.
// Unfitted under Fusion, the 84 pixels less the frame leave 82, so 2 pixels of a sixth row show at
// the bottom.
INSTANTIATE_TEST_SUITE_P(
    , TitleListAsQListView,
    ::testing::Values(Layout{"empty", 0, true, false, "Fusion"},
                      Layout{"oneRow", 1, true, false, "Fusion"},
                      Layout{"fewerRowsThanShow", 3, true, false, "Fusion"},
                      Layout{"exactlyAPage", 5, true, false, "Fusion"},
                      Layout{"aRowMoreThanAPage", 6, true, false, "Fusion"},
                      Layout{"manyRows", 2000, true, false, "Fusion"},
                      Layout{"manyRowsInAListCutMidRow", 2000, false, false, "Fusion"},
                      Layout{"lastTitleWiderThanTheList", 40, true, true, "Fusion"},
                      Layout{"windowsStyle", 40, true, false, "Windows"},
                      Layout{"styleMarkingTheRowUnderTheMouse", 40, true, false, "hover"},
                      Layout{"windowsStyleCutMidRow", 40, false, true, "Windows"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
