#include "ui/common/content_view.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <cmath>

#include "ui/common/font_substitutes.h"
#include "ui/common/tab_stops.h"

namespace {

// The sizes are laid out for 96 pixels per inch whatever the screen: Qt scales logical
// pixels on HiDPI screens itself.
constexpr double pixelsPerInch = 96.0;
constexpr double pointsPerInch = 72.0;
// Keeps the pixel count inside what QFont accepts.
constexpr double minPixels = 1.0;
constexpr double maxPixels = 4096.0;

int realisedPixels(float points) {
    const double pixels = std::round(double{points} * pixelsPerInch / pointsPerInch);
    if (!(pixels >= minPixels)) return static_cast<int>(minPixels);  // also NaN
    if (pixels > maxPixels) return static_cast<int>(maxPixels);
    return static_cast<int>(pixels);
}

QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

std::uint32_t toBgr(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16;
}

// Every colour group, so an inactive or disabled window shows the same colours.
void setRoleColor(QWidget& widget, QPalette::ColorRole role, std::uint32_t bgr) {
    QPalette palette = widget.palette();
    palette.setColor(role, fromBgr(bgr));
    widget.setPalette(palette);
}

}  // namespace

ContentView::ContentView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only keeps mouse selection; keyboard selection and copying come on top.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEightColumnTabs(*this);
    keepSelectionColours();
}

void ContentView::keepSelectionColours() {
    // A match the search selected stays as plain while the focus stays in the search box.
    QPalette palette = this->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    setPalette(palette);
}

void ContentView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) setEightColumnTabs(*this);
    if (event->type() == QEvent::StyleChange) keepSelectionColours();
}

float ContentView::fontSize() const {
    // A font inherited from the window is still in points until setFontSize.
    const int pixels = font().pixelSize() > 0
                           ? font().pixelSize()
                           : realisedPixels(static_cast<float>(font().pointSizeF()));
    return static_cast<float>(pixels * pointsPerInch / pixelsPerInch);
}

void ContentView::setFontSize(float points) {
    QFont f = font();
    f.setPixelSize(realisedPixels(points));
    setFont(withFaceBitmaps(f));
}

QString ContentView::fontName() const {
    return font().family();
}

void ContentView::setFontName(const QString& name) {
    QFont f = font();
    f.setFamily(name);
    setFont(withFaceBitmaps(f));
}

std::uint32_t ContentView::foreColor() const {
    return toBgr(palette().color(QPalette::Text));
}

void ContentView::setForeColor(std::uint32_t bgr) {
    setRoleColor(*this, QPalette::Text, bgr);
}

std::uint32_t ContentView::backColor() const {
    return toBgr(palette().color(QPalette::Base));
}

void ContentView::setBackColor(std::uint32_t bgr) {
    setRoleColor(*this, QPalette::Base, bgr);
}
