// The main window as it first shows: caption, size, every control's place, texts, order.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "fresh_start.h"
#include "ui/common/clickable_label.h"
#include "ui/common/content_view.h"
#include "ui/common/decoded_picture.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/search_box.h"
#include "ui/common/window_setup.h"
#include "ui/common/wrapping_button.h"
#include "ui/main/form1.h"

namespace {

// The first title is stored as two bytes per Chinese character, and the list test expects it as
// 快速排序. The second entry has a title and no content.
constexpr std::string_view twoEntries =
    "----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\nvoid sort();\r\n----------B\r\n";

// One expected control. The name is looked up as an object name, and the rectangle is relative to
// the named parent, so buttons in the frame count from the frame's corner. For Command1, 11760 /
// 15 = 784 and 2040 / 15 = 136. The table also drives the accessible name test.
struct Placement {
    const char* name;
    const char* parent;
    QRect pixels;  // twips / 15
    bool visible;  // when the window first shows (inside the frame: visible to the frame)
};

// Positions in twips converted by hand from the layout table: left, top, width, height.
const Placement placements[] = {
    {"Command1", "Form1", {784, 136, 73, 49}, true},  // 11760 2040 1095 735
    {"Command4", "Form1", {688, 136, 73, 49}, true},  // 10320 2040 1095 735
    {"Text2", "Form1", {480, 128, 185, 65}, true},    // 7200 1920 2775 975
    {"Text1", "Form1", {16, 216, 849, 289}, false},   // 240 3240 12735 4335
    {"List1", "Form1", {16, 112, 449, 84}, true},     // 240 1680 6735 1260
    {"Frame1", "Form1", {488, 112, 281, 81}, false},  // 7320 1680 4215 1215
    {"Command7", "Frame1", {192, 24, 65, 49}, true},  // 2880 360 975 735
    {"Command6", "Frame1", {104, 24, 65, 49}, true},  // 1560 360 975 735
    {"Command5", "Frame1", {16, 24, 65, 49}, true},   // 240 360 975 735
    {"Label1", "Form1", {480, 112, 49, 17}, true},    // 7200 1680 735 255
    {"Label4", "Form1", {704, 512, 169, 17}, true},   // 10560 7680 2535 255
    {"Label3", "Form1", {16, 200, 49, 17}, true},     // 240 3000 735 255
    {"Label2", "Form1", {16, 96, 49, 17}, true},      // 240 1440 735 255
};

// Opens the two-entry library and shows the window without selecting or typing anything, so tests
// see the initial state. Most of them compare live widgets with tables of expected values.
class Form1Layout : public ::testing::Test {
  protected:
    void SetUp() override {
        form = &run.open(twoEntries);
        form->show();
    }
    // The search is recursive, so it finds the buttons inside the frame as well. An unknown name
    // gives a null pointer, which callers have to check.
    QWidget* control(const char* name) const {
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }

    FreshStart run;
    Form1* form = nullptr;
};

TEST_F(Form1Layout, window_hasCaptionFixedClientAreaAndIcon) {
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quarnel"));
    EXPECT_EQ(form->size(), QSize(878, 524));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowIcon().isNull());
    // With this attribute set, Qt would delete the window on close and leave the fixture's pointer
    // dangling.
    EXPECT_FALSE(form->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(Form1Layout, controls_sitAtTheirTwipPositionsWithInitialVisibility) {
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        QWidget* widget = control(p.name);
        ASSERT_NE(widget, nullptr);
        // Checked before the geometry, because the same numbers under another parent would mean
        // another place on the screen.
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(p.parent));
        // For the list, the widget's own height is put into the expectation, so left, top and
        // width are still compared while the height is left to the row test.
        QRect expected = p.pixels;
        // The list is shortened to whole rows (Form1Rows below).
        if (widget == form->List1) expected.setHeight(widget->height());
        EXPECT_EQ(widget->geometry(), expected);
        // Visibility is asked relative to the parent. The frame's buttons therefore count as
        // visible although the frame itself is still hidden.
        EXPECT_EQ(widget->isVisibleTo(widget->parentWidget()), p.visible);
    }
}

TEST_F(Form1Layout, captions_areTheLayoutsTexts) {
    EXPECT_EQ(form->Command1->text(), QStringLiteral("更多"));
    EXPECT_EQ(form->Command4->text(), QStringLiteral("查找"));
    EXPECT_EQ(form->Frame1->title(), QStringLiteral("更多"));
    EXPECT_EQ(form->Command5->text(), QStringLiteral("删除选中代码"));
    EXPECT_EQ(form->Command6->text(), QStringLiteral("设置内容字体"));
    EXPECT_EQ(form->Command7->text(), QStringLiteral("新建一条代码"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("查找："));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("目录："));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("内容："));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("v1.3.4    byVelmora"));
    // The initial search text ends with a line break, which searchText() returns as a carriage
    // return and a line feed.
    EXPECT_EQ(form->Text2->searchText(), u"输入标题查找\r\n");
    EXPECT_TRUE(form->Text1->toPlainText().isEmpty());
}

TEST_F(Form1Layout, tabOrder_followsTheLayoutAmongFocusableControls) {
    // Hidden controls belong here too: the focus chain contains the content view and the frame's
    // buttons whether or not they are showing.
    const QWidget* expected[] = {form->Text1,    form->List1,    form->Text2,    form->Command4,
                                 form->Command5, form->Command6, form->Command7, form->Command1};
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        // The chain also links widgets that never take the focus, such as plain labels, so these
        // are stepped over before comparing.
        const QWidget* next = expected[i - 1]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, expected[i]) << "after " << expected[i - 1]->objectName().toStdString();
    }
}

// An unfilled label lets the background picture show through around its text. The frame has to
// paint its own background, in the application's window colour, or the picture would show behind
// its buttons.
TEST_F(Form1Layout, labelsAreTransparentAndTheFrameIsFilled) {
    for (const QLabel* label :
         {form->Label1, form->Label2, form->Label3, static_cast<QLabel*>(form->Label4)}) {
        EXPECT_FALSE(label->autoFillBackground()) << label->objectName().toStdString();
    }
    EXPECT_TRUE(form->Frame1->autoFillBackground());
    EXPECT_EQ(form->Frame1->backgroundRole(), QPalette::Window);
    EXPECT_EQ(form->Frame1->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
}

// The macro has to expand to a string literal, since it is joined to the rest of the path at
// compile time. The picture is read from the source tree when the tests run.
const QString backgroundFile = QStringLiteral(QUARNEL_UI_SOURCES "/main/assets/background.jpg");

// The picture is 880 by 525 pixels and the window 878 by 524, so the right and bottom edges are
// cut off. Scaling or centring would move the pixels, and equal coordinates would no longer match.
TEST_F(Form1Layout, backgroundPicture_showsUnscaledAtTheTopLeft) {
    const QImage picture(backgroundFile);
    ASSERT_EQ(picture.size(), QSize(880, 525));
    const QImage shown = form->grab().toImage();
    // All three points lie on bare background: two above the topmost label at y 96, and one at y
    // 510, below the content view's last row 504 and left of the version label.
    for (const QPoint at : {QPoint(5, 5), QPoint(600, 40), QPoint(300, 510)}) {
        EXPECT_EQ(shown.pixelColor(at), picture.pixelColor(at)) << at.x() << "," << at.y();
    }
}

// The program's copies of its pictures, decoded while building, are Qt's own reading of the
// files, pixel for pixel: the icon as QIcon takes it from the file, one image a size.
TEST(DecodedPictures, areThePicturesOfTheirFiles) {
    const QImage background(backgroundFile);
    ASSERT_EQ(backgroundPictures().size(), 1u);
    // Comparing two QImages also compares their formats, so the file's image is first converted to
    // the format of the decoded one.
    EXPECT_EQ(imageOf(backgroundPictures().front()),
              background.convertToFormat(QImage::Format_RGB32));

    const QIcon fromFile(QStringLiteral(QUARNEL_UI_SOURCES "/common/assets/quarnel.ico"));
    const QIcon decoded = iconOf(programIconPictures());
    // The sizes must agree before the loop, because QIcon answers a request for a size it lacks
    // with a pixmap made from another one.
    ASSERT_EQ(decoded.availableSizes(), fromFile.availableSizes());
    EXPECT_EQ(decoded.availableSizes(), (QList<QSize>{{48, 48}, {32, 32}, {16, 16}}));
    for (const QSize size : fromFile.availableSizes()) {
        EXPECT_EQ(decoded.pixmap(size).toImage(), fromFile.pixmap(size).toImage()) << size.width();
    }
}

TEST_F(Form1Layout, listAndContentView_useSongti12) {
    const QFont list = form->List1->font();
    EXPECT_EQ(list.family(), QStringLiteral("宋体"));
    EXPECT_EQ(list.pointSizeF(), 12.0);
    EXPECT_EQ(form->Text1->fontName(), QStringLiteral("宋体"));
    EXPECT_EQ(form->Text1->fontSize(), 12.0f);
    for (const QFont& font : {list, form->Text1->font()}) {
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.strikeOut());
    }
}

TEST_F(Form1Layout, list_showsTitlesInOrderOneSelectionNoSorting) {
    const QAbstractItemModel* model = form->List1->model();
    ASSERT_EQ(model->rowCount(), 2);
    // By character code "B" would come before the Chinese title, so this order shows that the list
    // keeps the file's order.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("快速排序"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("B"));
    EXPECT_EQ(form->List1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(form->List1->uniformItemSizes());
    EXPECT_EQ(form->List1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(Form1Layout, morePanelCaptions_breakIntoFourAndTwoCharacters) {
    const struct {
        // The casts that fill this field are not checked at run time; the three buttons must
        // really be WrappingButton objects.
        const WrappingButton* button;
        QStringList lines;
    } cases[] = {
        {static_cast<WrappingButton*>(form->Command5),
         {QStringLiteral("删除选中"), QStringLiteral("代码")}},
        {static_cast<WrappingButton*>(form->Command6),
         {QStringLiteral("设置内容"), QStringLiteral("字体")}},
        {static_cast<WrappingButton*>(form->Command7),
         {QStringLiteral("新建一条"), QStringLiteral("代码")}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.button->captionLines(), c.lines);
}

// The label's box starts at y 512 and is 17 pixels high, so it ends at 529, past the window's
// height of 524. Only 12 rows of it can be seen, and the text has to fit into them.
TEST_F(Form1Layout, versionLabel_isDrawnWholeAboveTheWindowsBottomEdge) {
    const QLabel& label = *form->Label4;
    // The baseline computed below is right only if the text starts at the top of the label.
    ASSERT_EQ(label.alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
    const QFontMetrics metrics(label.font());
    // Baseline in window coordinates. Ink below it has positive y values, so adding the bottom of
    // the tight rectangle gives the lowest inked row, which may be at most the window's last row,
    // 523.
    const int baseline = label.geometry().top() + label.contentsRect().top() + metrics.ascent();
    // The ink of "y", the lowest of the caption's letters, and the font's whole line.
    EXPECT_LE(baseline + metrics.tightBoundingRect(label.text()).bottom(), form->height() - 1);
    EXPECT_LE(baseline + metrics.descent(), form->height());
}

// The layout lets a label's box reach one pixel into the control below it: the label is
// stacked above that control, and its line of text ends above the control's top edge.
TEST_F(Form1Layout, captionLabels_areDrawnWholeAboveTheControlsBelowThem) {
    // Gives the content view something to show; while hidden it would fail the visibility check
    // and could not cover the label.
    form->Text1->setPlainText(QStringLiteral("x"));  // the content view shows
    const struct {
        const QLabel* label;
        const QWidget* below;
    } cases[] = {
        {form->Label2, form->List1},
        {form->Label3, form->Text1},
        {form->Label1, form->Text2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        ASSERT_TRUE(c.below->isVisible());
        const QRect box = c.label->geometry();
        ASSERT_EQ(c.label->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
        const QFontMetrics metrics(c.label->font());
        // The first row below the text. Label2 starts at 96 and the list at 112, so a line may be
        // at most 16 pixels high although the box has 17.
        const int lineBottom = box.top() + c.label->contentsRect().top() + metrics.height();
        EXPECT_LE(lineBottom, c.below->geometry().top());
        EXPECT_LE(lineBottom, box.bottom() + 1);  // inside its own box, so never clipped
        if (box.intersects(c.below->geometry())) {
            // The shared area is a strip one pixel high. childAt() returns the topmost visible
            // child at a point, so it names the label only if the label is stacked above the
            // control.
            const QPoint shared = box.intersected(c.below->geometry()).center();
            EXPECT_EQ(form->childAt(shared), c.label) << "the label is under the control";
        }
    }
    // The label under the title list keeps clear of the list's bottom edge.
    EXPECT_LE(form->List1->geometry().bottom(), form->Label3->geometry().top());
}

// Lines are filled first, then a lone last character takes one from the line before. With five to
// a line, 删除选中代 and 码 become 删除选中 and 代码. With three, seven characters first break into 3, 3 and 1
// and end as 3, 2 and 2.
TEST(WrappedLines, fillsLinesButNeverLeavesOneCharacterAloneWhenTheLineBeforeCanSpareOne) {
    // This test has no fixture to start the program, and font metrics need an application object.
    testApplication();
    const QFont font = songti(9);
    // The width of one Chinese character in this font. The widths below are multiples of it plus
    // half a character, so exactly the wanted number fits and rounding cannot change the count.
    const int zi = QFontMetrics(font).horizontalAdvance(QStringLiteral("中"));
    const struct {
        const char* text;
        int characters;  // how many Chinese characters fit on a line
        QStringList lines;
    } cases[] = {
        {"删除选中代码", 5, {QStringLiteral("删除选中"), QStringLiteral("代码")}},
        {"删除选中代码", 4, {QStringLiteral("删除选中"), QStringLiteral("代码")}},
        {"删除选中代码", 6, {QStringLiteral("删除选中代码")}},
        {"删除选中代码",
         2,
         {QStringLiteral("删除"), QStringLiteral("选中"), QStringLiteral("代码")}},
        {"删除选中代码码",
         3,
         {QStringLiteral("删除选"), QStringLiteral("中代"), QStringLiteral("码码")}},
        // Nothing to spare: the line before would be left alone instead.
        {"更多啊", 2, {QStringLiteral("更多"), QStringLiteral("啊")}},
        // A word is never split to keep a letter company.
        {"Delete x", 3, {QStringLiteral("Delete"), QStringLiteral("x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " in " << c.characters);
        EXPECT_EQ(wrappedLines(QString::fromUtf8(c.text), font, c.characters * zi + zi / 2),
                  c.lines);
    }
}

TEST(Form1Rows, list_showsWholeRowsEachOneLineOfItsFontTall) {
    FreshStart run;
    std::string library;
    // Twelve entries are more than the list can show, so it is full and the row just below the
    // visible ones exists.
    for (char c = 'a'; c <= 'l'; ++c) library += std::string("----------") + c + "\r\nx\r\n";
    Form1& form = run.open(library);
    form.show();
    QListView& list = *form.List1;
    const int line = QFontMetrics(list.font()).height();
#ifndef Q_OS_WIN
    EXPECT_EQ(line, 16);  // 宋体 12 pt as classic Windows draws it
#endif
    const int viewport = list.viewport()->height();
    // No remainder means that the last visible row is not cut off.
    EXPECT_EQ(viewport % line, 0) << viewport << " px of rows " << line << " px tall";
    // No taller than the layout's 1260 twips, and shortened by less than one row.
    EXPECT_LE(list.height(), 84);
    // Together with the line above, this allows exactly the shortening needed to drop a partial
    // row. With a 16 pixel line the height lies between 69 and 84.
    EXPECT_GT(list.height(), 84 - line);
    EXPECT_EQ(list.geometry().topLeft(), QPoint(16, 112));
    const int whole = viewport / line;
    // The loop deliberately includes the row after the last whole one. Its top must equal the
    // viewport's height, so that nothing of it shows.
    for (int row = 0; row <= whole; ++row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        EXPECT_EQ(rect.top(), row * line) << row;
        EXPECT_EQ(rect.height(), line) << row;
    }
}

TEST_F(Form1Layout, everyControl_hasAnAccessibleName) {
    for (const Placement& p : placements) {
        // An unknown control name gives a null interface here and fails the assertion below
        // instead of crashing. Lists and text boxes have no caption to serve as a name, and the
        // controls hidden at the start are asked as well.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(p.name));
        ASSERT_NE(accessible, nullptr) << p.name;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << p.name;
    }
}

}  // namespace
