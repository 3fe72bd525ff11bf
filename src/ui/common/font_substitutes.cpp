#include "ui/common/font_substitutes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace {

// The default font of the classic windows.
constexpr int captionPoints = 9;

}  // namespace

QFont songti(int points) {
    return QFont(QStringLiteral("宋体"), points, QFont::Normal);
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

std::future<void> findProgramFontsAhead() {
    // The font database is thread-safe; what this thread loads for itself beyond it is dropped.
    return std::async(std::launch::async | std::launch::deferred,
                      [] { QFontMetrics(songti(captionPoints)).height(); });
}
