/*
 * Checks what a ContentView reads back after its font and colours are set, and how it treats keys
 * and long lines. The fixture gives each test a new view. Within a test the cases share that view,
 * so one case starts from the font or colours the previous one left.
 */
#include "ui/common/content_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "fresh_start.h"

namespace {

class ContentViewTest : public ::testing::Test {
  protected:
    // The application must exist before the view does.
    struct Application {
        Application() { testApplication(); }
    } m_application;
    // Must stay below m_application, since members are built in declaration order.
    ContentView view;
};

// At 96 dpi a pixel is 0.75 point. A requested size is rounded to whole pixels and read back from
// them: 14 points is 18.67 pixels, which becomes 19 and reads back as 14.25.
TEST_F(ContentViewTest, setFontSize_readsBackWholePixelsAt96Dpi) {
    const struct {
        float requested;
        float readBack;
        int pixels;
    } cases[] = {
        {12, 12, 16},     {14, 14.25f, 19},   {16, 15.75f, 21}, {20, 20.25f, 27},
        {22, 21.75f, 29}, {10.5f, 10.5f, 14}, {9, 9, 12},       {11, 11.25f, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        view.setFontSize(c.requested);
        // Multiples of 0.75 this small are exact in a float, so plain equality works.
        EXPECT_EQ(view.fontSize(), c.readBack);
        EXPECT_EQ(view.font().pixelSize(), c.pixels);
        // A value read back and set again stays put.
        view.setFontSize(view.fontSize());
        EXPECT_EQ(view.fontSize(), c.readBack);
    }
}

TEST_F(ContentViewTest, setFontName_readsBackExactlyAsSetAndKeepsTheSize) {
    view.setFontSize(16);
    // Another letter case, a trailing space and a font that does not exist must all come back as
    // given.
    for (const char* name : {"宋体", "楷体", "黑体", "Arial", "arial", "宋体 ", "No Such Font"}) {
        SCOPED_TRACE(name);
        view.setFontName(QString::fromUtf8(name));
        EXPECT_EQ(view.fontName(), QString::fromUtf8(name));
        EXPECT_EQ(view.fontSize(), 15.75f);
    }
    view.setFontSize(20);
    EXPECT_EQ(view.fontName(), QStringLiteral("No Such Font"));
}

TEST_F(ContentViewTest, fontChanges_takeSongtiFromBitmapsOnlyAtTheirSizes) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows draws its own 宋体 from its bitmaps";
#endif
    const auto fromBitmaps = [&] {
        // NoAntialias in the style strategy is the sign of a font drawn from bitmaps.
        return (view.font().styleStrategy() & QFont::NoAntialias) != 0;
    };
    view.setFontSize(12);
    view.setFontName(QStringLiteral("宋体"));
    EXPECT_TRUE(fromBitmaps());
    view.setFontName(QStringLiteral("楷体"));
    EXPECT_FALSE(fromBitmaps());
    view.setFontName(QStringLiteral("宋体"));
    // Here the size changes after the name, above it was the reverse, so both setters must renew
    // the choice. 22 points is 29 pixels, too large for the bitmaps; 9 points is 12 pixels, within
    // them.
    view.setFontSize(22);
    EXPECT_FALSE(fromBitmaps());
    view.setFontSize(9);
    EXPECT_TRUE(fromBitmaps());
}

TEST_F(ContentViewTest, tabStops_stayEightColumnsApartWhateverTheFont) {
    for (const char* name : {"宋体", "黑体"}) {
        for (const float points : {12.0f, 22.0f}) {
            SCOPED_TRACE(::testing::Message() << name << " " << points);
            view.setFontName(QString::fromUtf8(name));
            view.setFontSize(points);
            const QFontMetricsF metrics(view.font());
            EXPECT_EQ(view.tabStopDistance(), 8 * metrics.horizontalAdvance(QLatin1Char('x')));
            // Holds together with the line above only if a Chinese character is exactly twice as
            // wide as an x.
            EXPECT_EQ(view.tabStopDistance(), 4 * metrics.horizontalAdvance(QStringLiteral("中")));
        }
    }
}

QColor toRgb(std::uint32_t bgr) {
    // Red is the low byte: 0xFF901E gives red 0x1E, green 0x90 and blue 0xFF.
    return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
}

TEST_F(ContentViewTest, colours_mapBgrToTextAndBaseInEveryColourGroup) {
    for (const std::uint32_t fore :
         {0x000000u, 0x0000FFu, 0xFF901Eu, 0x7FFF00u, 0x908070u, 0xFFFFFFu, 0x123456u}) {
        SCOPED_TRACE(fore);
        // The complement differs from fore in all 24 bits, so mixing up the two colours cannot
        // pass.
        const std::uint32_t back = 0xFFFFFF ^ fore;
        view.setForeColor(fore);
        view.setBackColor(back);
        EXPECT_EQ(view.foreColor(), fore);
        EXPECT_EQ(view.backColor(), back);
        // An inactive window looks the same as the active one.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(view.palette().color(group, QPalette::Text), toRgb(fore));
            EXPECT_EQ(view.palette().color(group, QPalette::Base), toRgb(back));
        }
    }
}

TEST_F(ContentViewTest, typing_changesNothingButKeysSelect) {
    view.setPlainText(QStringLiteral("第一行\n第二行"));
    view.show();
    view.setFocus();
    QTest::keyClicks(&view, QStringLiteral("x"));
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("第一行\n第二行"));

    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("第一行"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    // selectedText() gives a paragraph break as U+2029, where toPlainText() gives a line feed.
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("第一行\u2029第二行"));
}

TEST_F(ContentViewTest, longLines_wrapAtTheWidthWithOnlyAVerticalScrollBar) {
    view.resize(200, 100);
    // The 200 x have no blank between them, so they fit the width only if wrapping may split a
    // word.
    view.setPlainText(QString(40, QChar(u'字')) + QStringLiteral(" ") + QString(200, QChar(u'x')));
    view.show();
    QApplication::processEvents();
    EXPECT_GT(view.document()->firstBlock().layout()->lineCount(), 2);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
}

}  // namespace
