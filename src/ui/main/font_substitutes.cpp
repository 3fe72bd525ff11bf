#include "ui/main/font_substitutes.h"

#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

void installChineseFontSubstitutes() {
#ifndef Q_OS_WIN
    // Windows has these typefaces; elsewhere free Debian faces of the same styles stand in
    // (fonts-noto-cjk, fonts-arphic-ukai), and fonts keep reporting the requested names.
    struct Substitute {
        const char* name;
        const char* family;
    };
    static constexpr Substitute substitutes[] = {
        {"宋体", "Noto Serif CJK SC"},
        {"楷体", "AR PL UKai CN"},
        {"黑体", "Noto Sans CJK SC"},
    };
    for (const Substitute& s : substitutes) {
        QFont::insertSubstitutions(QString::fromUtf8(s.name), {QString::fromUtf8(s.family)});
    }
    // The toolkit's default face has no Chinese glyphs; without a named fallback the system
    // picks any CJK face (a Kai or a Japanese one) for the captions of buttons and labels.
    if (QGuiApplication::instance()) {
        QFont font = QGuiApplication::font();
        font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC")});
        QGuiApplication::setFont(font);
    }
#endif
}
