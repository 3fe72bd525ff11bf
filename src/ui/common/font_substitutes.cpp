#include "ui/common/font_substitutes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <cmath>

namespace {

// The default font of the classic windows.
constexpr int captionPoints = 9;

#ifndef Q_OS_WIN
// The sizes, in pixels, for which 宋体 and its stand-in carry bitmaps.
constexpr int firstBitmapPixels = 11;
constexpr int lastBitmapPixels = 16;

// As the windows lay out: 96 pixels per inch, whatever the screen.
int pixelsOf(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    return static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
}
#endif

}  // namespace

QFont songti(int points) {
    return withFaceBitmaps(QFont(QStringLiteral("宋体"), points, QFont::Normal));
}

QFont withFaceBitmaps(QFont font) {
#ifndef Q_OS_WIN
    const int pixels = pixelsOf(font);
    // A scaling screen draws every pixel size larger, at sizes with no bitmaps.
    const bool unscaled = qGuiApp == nullptr || qGuiApp->devicePixelRatio() <= 1.0;
    const bool bitmaps = unscaled && font.family() == QStringLiteral("宋体") &&
                         pixels >= firstBitmapPixels && pixels <= lastBitmapPixels;
    font.setStyleStrategy(bitmaps ? QFont::NoAntialias : QFont::PreferDefault);
#endif
    return font;
}

void installProgramFonts() {
#ifndef Q_OS_WIN
    // Debian faces measured to draw all of printable ASCII at one advance, half of "中":
    // AR PL UMing CN (fonts-arphic-uming), AR PL KaitiM GB (fonts-arphic-gkai00mp; AR PL UKai
    // CN is a few 1/1024 em off for "6", "P" and "v", so it only fills in the characters
    // beyond GB 2312) and WenQuanYi Zen Hei Mono (fonts-wqy-zenhei; without "Mono" it is
    // proportional). The colour emoji face comes before the system's monochrome fallbacks.
    struct Substitute {
        const char* name;
        QStringList families;
    };
    const QString emoji = QStringLiteral("Noto Color Emoji");
    const Substitute substitutes[] = {
        {"宋体", {QStringLiteral("AR PL UMing CN"), emoji}},
        {"楷体", {QStringLiteral("AR PL KaitiM GB"), QStringLiteral("AR PL UKai CN"), emoji}},
        {"黑体", {QStringLiteral("WenQuanYi Zen Hei Mono"), emoji}},
    };
    for (const Substitute& s : substitutes) {
        QFont::insertSubstitutions(QString::fromUtf8(s.name), s.families);
    }
#endif
    QApplication::setFont(songti(captionPoints));
}
