// The realised fonts: the three Chinese faces keep code aligned, every caption is 宋体 9 pt.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>

#include "fresh_start.h"
#include "ui/common/content_view.h"
#include "ui/common/font_substitutes.h"
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

namespace {

// Checks the fonts Qt really draws with, not just the names the program asks for. The first tests
// lay out single characters and compare advances, glyphs and families; the last opens the
// program's windows beside a message box and compares each widget's resolved font with the
// expected one. An application object is created, directly or through FreshStart, before any font
// is measured.
const char* const faces[] = {"宋体", "楷体", "黑体"};

// The glyphs that draw `text` in `font`, with the face each comes from.
QList<QGlyphRun> glyphRuns(const QFont& font, const QString& text) {
    // The layout yields glyphs only after a line has been created in it. Glyph runs are split by
    // font, so text drawn by a single face gives one run.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

TEST(ProgramFonts, threeFaces_drawEveryAsciiCharacterAtHalfTheAdvanceOfZhong) {
    testApplication();
    ContentView view;
    for (const char* face : faces) {
        view.setFontName(QString::fromUtf8(face));
        // The font window's sizes, and the captions' 9 pt.
        for (const float points : {9.0f, 12.0f, 14.0f, 16.0f, 20.0f, 22.0f}) {
            SCOPED_TRACE(::testing::Message() << face << " " << points << " pt");
            view.setFontSize(points);
            const QFontMetricsF metrics(view.font());
            // The raw font stands for the primary face alone, without fallbacks, so a character
            // borrowed from another font is noticed even if its width happens to fit.
            const QRawFont primary = QRawFont::fromFont(view.font());
            // At 9 pt the font is 12 pixels high, so 中 advances by 12 and each ASCII character has
            // to advance by 6.
            const qreal half = metrics.horizontalAdvance(QStringLiteral("中")) / 2;
            EXPECT_EQ(half * 2, view.font().pixelSize());
            // Covers the printable characters from the space to the tilde; 0x7F is a control
            // character.
            for (char16_t c = 0x20; c < 0x7F; ++c) {
                EXPECT_TRUE(primary.supportsCharacter(QChar(c))) << char(c);
                EXPECT_EQ(metrics.horizontalAdvance(QChar(c)), half) << char(c);
            }
        }
    }
}

TEST(ProgramFonts, threeFaces_renderWithMonospacedStandInsUnderTheirOwnNames) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has the faces themselves";
#else
    testApplication();
    const struct {
        const char* name;
        const char* shownWith;
    } cases[] = {
        {"宋体", "AR PL UMing CN"},
        {"楷体", "AR PL KaitiM GB"},
        {"黑体", "WenQuanYi Zen Hei Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font(QString::fromUtf8(c.name), 12);
        EXPECT_EQ(font.family(), QString::fromUtf8(c.name));
        EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.shownWith));
    }
    // Beyond GB 2312 (铔 is in GBK only) the Kai face is still a Kai face.
    const QList<QGlyphRun> runs =
        glyphRuns(QFont(QStringLiteral("楷体"), 12), QStringLiteral("铔"));
    // A second run would mean that more than one font was needed to draw the text.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].rawFont().familyName(), QStringLiteral("AR PL UKai CN"));
#endif
}

TEST(ProgramFonts, emojiInAMessage_isDrawnNotABox) {
    testApplication();
    for (const QString& emoji : {QStringLiteral("😀"), QStringLiteral("🧑"), QStringLiteral("🎉"),
                                 QStringLiteral("✅"), QStringLiteral("🦀")}) {
        SCOPED_TRACE(emoji.toStdString());
        const QList<QGlyphRun> runs = glyphRuns(QApplication::font(), emoji);
        // With no runs the loop below would check nothing and the test would pass.
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            for (const quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);  // 0: the box
        }
    }
}

// Every widget with text in the three windows, and a message box's.
QList<QWidget*> captionedWidgets(const QList<QWidget*>& windows) {
    QList<QWidget*> found;
    for (QWidget* window : windows) {
        // The search goes down through all levels of children but leaves out the window itself.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QGroupBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QPlainTextEdit*>(w))
                found << w;
        }
    }
    return found;
}

TEST(ProgramFonts, everyCaptionLabelAndBox_isDrawnInSongtiNinePoint) {
    FreshStart run;
    Form1& form1 = run.open("----------t\r\nc\r\n");
    QMessageBox box;
    box.setText(QStringLiteral("提示"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    form1.Command7->click();  // the new-entry window
    form1.Command6->click();  // the font window
    const QList<QWidget*> windows = {&form1, &Form2::instance(), &Form3::instance(), &box};
    const QFontInfo expected(songti(9));
    EXPECT_EQ(expected.pixelSize(), 12);
    int checked = 0;
    for (QWidget* w : captionedWidgets(windows)) {
        if (w == form1.Text1 || w == form1.List1) continue;  // 宋体 12 pt, tested below
        SCOPED_TRACE(w->objectName().toStdString() + " in " +
                     w->window()->objectName().toStdString());
        const QFontInfo shown(w->font());
        EXPECT_EQ(shown.family(), expected.family());
        EXPECT_EQ(shown.pixelSize(), 12);
        ++checked;
    }
    // Keeps the loop from passing on too few widgets: at least 38 must have been compared.
    EXPECT_GE(checked, 11 + 5 + 19 + 3);  // the windows' controls, the box's text and buttons
    for (const QWidget* w :
         {static_cast<QWidget*>(form1.Text1), static_cast<QWidget*>(form1.List1)}) {
        const QFontInfo shown(w->font());
        EXPECT_EQ(shown.family(), expected.family());
        EXPECT_EQ(shown.pixelSize(), 16);
    }
    // Closes the windows opened by the two clicks, so that they are not still showing when another
    // test runs.
    Form2::instance().close();
    Form3::instance().close();
}

}  // namespace
