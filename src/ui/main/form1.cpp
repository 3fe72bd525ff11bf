#include "ui/main/form1.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "ui/common/clickable_label.h"
#include "ui/common/content_view.h"
#include "ui/common/decoded_picture.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/search_box.h"
#include "ui/common/twips.h"
#include "ui/common/window_setup.h"
#include "ui/common/wrapping_button.h"
#include "ui/main/title_list_model.h"
#include "ui/main/title_rows.h"

namespace {

// 13170 x 7860 twips.
constexpr QSize clientSize{878, 524};

}  // namespace

Form1& Form1::instance() {
    if (Form1* form = existing()) return *form;
    Form1& form = adopt(new Form1);
    // After adopting, so that code run by the load handler can reach instance().
    form.loadHandler();
    return form;
}

Form1::~Form1() = default;

Form1::Form1()
    : m_titleModel(new TitleListModel(m_entries, this)),
      m_background(imageOf(backgroundPictures().front())) {
    setUpWindow(*this, "Form1", QStringLiteral("Quarnel"), clientSize);
    setAccessibleName(QStringLiteral("Quarnel"));
    // The one control the load handler sets before it asks for the library; the others are
    // built once it is open.
    Text1 = new ContentView(this);
}

void Form1::createControls() {
    Command1 = new QPushButton(QStringLiteral("更多"), this);
    Command4 = new QPushButton(QStringLiteral("查找"), this);
    Text2 = new SearchBox(this);
    auto* titleList = new TitleList(this);
    List1 = titleList;
    Frame1 = new QGroupBox(QStringLiteral("更多"), this);
    Command7 = new WrappingButton(QStringLiteral("新建一条代码"), Frame1);
    Command6 = new WrappingButton(QStringLiteral("设置内容字体"), Frame1);
    Command5 = new WrappingButton(QStringLiteral("删除选中代码"), Frame1);
    Label1 = new QLabel(QStringLiteral("查找："), this);
    Label4 = new ClickableLabel(QStringLiteral("v" QUARNEL_VERSION "    byVelmora"), this);
    Label3 = new QLabel(QStringLiteral("内容："), this);
    Label2 = new QLabel(QStringLiteral("目录："), this);

    // Command5..7 are placed relative to Frame1, everything else to the client area.
    placeControls({
        {Command1, "Command1", twips(11760, 2040, 1095, 735)},
        {Command4, "Command4", twips(10320, 2040, 1095, 735)},
        {Text2, "Text2", twips(7200, 1920, 2775, 975)},
        {Text1, "Text1", twips(240, 3240, 12735, 4335)},
        {List1, "List1", twips(240, 1680, 6735, 1260)},
        {Frame1, "Frame1", twips(7320, 1680, 4215, 1215)},
        {Command7, "Command7", twips(2880, 360, 975, 735)},
        {Command6, "Command6", twips(1560, 360, 975, 735)},
        {Command5, "Command5", twips(240, 360, 975, 735)},
        {Label1, "Label1", twips(7200, 1680, 735, 255)},
        {Label4, "Label4", twips(10560, 7680, 2535, 255)},
        {Label3, "Label3", twips(240, 3000, 735, 255)},
        {Label2, "Label2", twips(240, 1440, 735, 255)},
    });

    // Buttons, labels and the frame are named by their captions; these have none.
    List1->setAccessibleName(QStringLiteral("目录"));
    Text1->setAccessibleName(QStringLiteral("内容"));
    Text2->setAccessibleName(QStringLiteral("查找"));

    // The tab order of the layout; labels and the frame take no focus, so they are left out.
    QWidget* const tabOrder[] = {Text1,    List1,    Text2,    Command4,
                                 Command5, Command6, Command7, Command1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    List1->setFont(songti(12));
    List1->setModel(m_titleModel);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    titleList->fitRowsToFont();

    Text2->setInitialText(QStringLiteral("输入标题查找\n"));

    // Captions start at the top left, so the short labels keep their text inside the
    // window whatever the default font's line height. The layout lets a label's box reach a
    // pixel into the box below it: labels stay on top, so that pixel never hides their text.
    for (QLabel* label : {Label1, static_cast<QLabel*>(Label4), Label3, Label2}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->raise();
    }

    Frame1->setAutoFillBackground(true);
    Frame1->setBackgroundRole(QPalette::Window);
    Frame1->hide();
    Text1->hide();
    List1->setFocus();
}

void Form1::connectHandlers() {
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form1::onList1Click);
    connect(Text1, &QPlainTextEdit::textChanged, this, &Form1::updateContentViewVisibility);
    connect(Command4, &QPushButton::clicked, this, &Form1::searchTitles);
    connect(Text2, &SearchBox::enterPressed, this, &Form1::searchTitles);
    connect(Text2, &SearchBox::shiftEnterPressed, this, &Form1::searchContents);
    connect(Command1, &QPushButton::clicked, this, &Form1::toggleMorePanel);
    connect(Label4, &ClickableLabel::clicked, this, &Form1::showAboutBox);
    connect(Command5, &QPushButton::clicked, this, &Form1::onCommand5Click);
    connect(Command6, &QPushButton::clicked, this, &Form1::onCommand6Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::onCommand7Click);
}

void Form1::loadHandler() {
    applyDisplayDefaults();
    const std::optional<quarnel::Status> opened = openAskedLibrary();
    createControls();
    connectHandlers();
    connectKeys();
    setProgramIcon(*this);
    m_libraryOpen = opened && finishOpeningLibrary(*opened);
}

void Form1::applyDisplayDefaults() {
    Text1->setFontSize(12);
    Text1->setForeColor(0x000000);
    Text1->setBackColor(0xFFFFFF);
    Text1->setFontName(QStringLiteral("宋体"));
}

void Form1::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One rectangle of the exposed area at a time: under the whole area, which has the
    // opaque controls cut out of it, the raster engine draws the picture the slow way (a few
    // milliseconds at the first paint); under one rectangle it copies rows.
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(0, 0, m_background);  // at its own size, never scaled
    }
    // A library the start tidied replaced the old file: the system frees its blocks once the
    // window is on the screen, not before.
    if (!m_firstPainted) {
        m_firstPainted = true;
        QTimer::singleShot(0, this, [this] {
            if (m_libraryFile) m_libraryFile->letGoOfReplaced();
        });
    }
}
