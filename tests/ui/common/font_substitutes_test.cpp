#include "ui/common/font_substitutes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSet>

#include "fresh_start.h"

namespace {

bool fromBitmaps(const QFont& font) {
    return (font.styleStrategy() & QFont::NoAntialias) != 0;
}

QFont sized(const char* family, int pixels) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    return font;
}

// How many shades the text takes, drawn black on white.
int shadesOf(const QFont& font) {
    QImage image(160, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(4, 30, QString::fromUtf8("代码记录中文"));
    painter.end();
    QSet<QRgb> shades;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) shades.insert(image.pixel(x, y));
    return static_cast<int>(shades.size());
}

}  // namespace

TEST(FontSubstitutes, withFaceBitmaps_onlySongtiAtItsBitmapSizes) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows draws its own 宋体 from its bitmaps";
#endif
    testApplication();
    const struct {
        QFont font;
        bool bitmaps;
    } cases[] = {
        {songti(9), true},   // the captions: 12 px
        {songti(12), true},  // the lists and the content view: 16 px
        {withFaceBitmaps(sized("宋体", 11)), true},
        {withFaceBitmaps(sized("宋体", 10)), false},
        {withFaceBitmaps(sized("宋体", 17)), false},
        {withFaceBitmaps(sized("楷体", 16)), false},
        {withFaceBitmaps(sized("黑体", 12)), false},
        // A font taken from bitmaps and then made larger is smoothed again.
        {withFaceBitmaps([] {
             QFont font = songti(12);
             font.setPixelSize(27);
             return font;
         }()),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font.toString().toStdString());
        EXPECT_EQ(fromBitmaps(c.font), c.bitmaps);
    }
}

TEST(FontSubstitutes, songtiAtBitmapSizes_drawsUnsmoothedGlyphs) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows draws its own 宋体 from its bitmaps";
#endif
    testApplication();
    EXPECT_EQ(shadesOf(songti(9)), 2);
    EXPECT_EQ(shadesOf(songti(12)), 2);
    // Beyond the bitmaps' sizes the outlines are smoothed, in many shades of grey.
    EXPECT_GT(shadesOf(withFaceBitmaps(sized("宋体", 27))), 2);
}
