// Form3's window, frames and options as laid out (pixels at 15 twips each).
#include <QGroupBox>
#include <QIcon>

#include "form3_fixture.h"

namespace {

// Geometry is relative to the parent, not the window: Option1 at (24, 16) inside Frame1 at (8, 8)
// sits at (32, 24) in the window. Captions are UTF-8, while the object names are read as Latin-1.
struct Control {
    const char* name;
    const char* parent;
    const char* caption;
    QRect geometry;
};

// The option numbers do not follow the frames: Option7 belongs to Frame3, between the numbers of
// Frame2.
const Control controls[] = {
    {"Frame1", "Form3", "字体大小", {8, 8, 329, 49}},
    {"Option1", "Frame1", "12", {24, 16, 41, 25}},
    {"Option2", "Frame1", "14", {88, 16, 41, 25}},
    {"Option3", "Frame1", "16", {152, 16, 41, 25}},
    {"Option4", "Frame1", "20", {216, 16, 41, 25}},
    {"Option5", "Frame1", "22", {272, 16, 41, 25}},
    {"Frame2", "Form3", "字体颜色", {8, 64, 329, 49}},
    {"Option6", "Frame2", "黑色", {24, 16, 49, 25}},
    {"Option8", "Frame2", "红色", {88, 16, 49, 25}},
    {"Option9", "Frame2", "蓝色", {152, 16, 49, 25}},
    {"Option10", "Frame2", "绿色", {216, 16, 49, 25}},
    {"Option11", "Frame2", "灰色", {272, 16, 49, 25}},
    {"Frame3", "Form3", "字体", {8, 120, 329, 49}},
    {"Option7", "Frame3", "宋体", {24, 16, 49, 25}},
    {"Option12", "Frame3", "楷体", {88, 16, 49, 25}},
    {"Option13", "Frame3", "黑体", {152, 16, 49, 25}},
    {"Frame4", "Form3", "背景颜色", {8, 176, 329, 49}},
    {"Option14", "Frame4", "白色", {24, 16, 49, 25}},
    {"Option15", "Frame4", "黑色", {88, 16, 57, 25}},
};

TEST_F(Form3Test, window_hasItsCaptionSizeAndTheMainWindowsIcon) {
    const Form3& form = openForm3();
    EXPECT_EQ(form.objectName(), QStringLiteral("Form3"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("字体设置"));
    EXPECT_EQ(form.size(), QSize(349, 235));
    const QIcon icon = form.windowIcon();
    // Two missing icons would compare equal below, so a null icon stops the test here.
    ASSERT_FALSE(icon.isNull());
    // QIcon has no equality operator, so the sizes on offer and one 32-pixel rendering stand in
    // for it.
    EXPECT_EQ(icon.availableSizes(), Form1::instance().windowIcon().availableSizes());
    EXPECT_EQ(icon.pixmap(32).toImage(), Form1::instance().windowIcon().pixmap(32).toImage());
}

TEST_F(Form3Test, controls_sitAtTheirPlacesWithTheirCaptions) {
    const Form3& form = openForm3();
    // The counts catch a surplus option or frame, which the lookups by name below would not
    // notice.
    EXPECT_EQ(form.findChildren<QRadioButton*>().size(), 15);
    EXPECT_EQ(form.findChildren<QGroupBox*>().size(), 4);
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_TRUE(widget->isVisible());
        const QString caption = QString::fromUtf8(c.caption);
        // A row is either a frame or an option, and the two keep their caption in different
        // properties, title() and text().
        if (const auto* frame = qobject_cast<const QGroupBox*>(widget)) {
            EXPECT_EQ(frame->title(), caption);
        } else {
            EXPECT_EQ(qobject_cast<const QRadioButton*>(widget)->text(), caption);
        }
    }
}

TEST_F(Form3Test, tab_visitsTheOptionsInTheirTabOrder) {
    Form3& form = openForm3();
    // The order follows neither the screen nor the frames: Tab goes from Option1 straight to
    // Option3, and Option2 comes last, after Option15.
    const QStringList expected = {"Option1",  "Option3",  "Option4",  "Option5",  "Option6",
                                  "Option7",  "Option8",  "Option9",  "Option10", "Option11",
                                  "Option12", "Option13", "Option14", "Option15", "Option2"};
    QStringList visited;
    QWidget* widget = form.findChild<QWidget*>(QStringLiteral("Option1"));
    do {
        // The focus chain also runs through the window and its frames, so only radio buttons are
        // collected. The walk ends when it is back at Option1.
        if (qobject_cast<QRadioButton*>(widget)) visited << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != QStringLiteral("Option1"));
    EXPECT_EQ(visited, expected);
}

TEST_F(Form3Test, eachFrame_holdsOneExclusiveGroup) {
    Form3& form = openForm3();
    // Option13 and Option12 share a frame, so the second click has to unmark the first. Option9
    // replaces the default Option6, while the frames that get no click keep Option1 and Option14.
    click(form, "Option13");
    click(form, "Option12");
    click(form, "Option9");
    EXPECT_EQ(marked(form), names({"Option1", "Option9", "Option12", "Option14"}));
}

}  // namespace
