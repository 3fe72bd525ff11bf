#include "ui/entry/form2.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "library/library_file.h"
#include "ui/common/twips.h"
#include "ui/common/window_setup.h"
#include "ui/entry/content_box.h"
#include "ui/entry/title_box.h"

namespace {

// 6960 x 4800 twips.
constexpr QSize clientSize{464, 320};

}  // namespace

Form2& Form2::instance() {
    return *existing();
}

void Form2::open(std::shared_ptr<quarnel::LibraryFile> library) {
    Form2* form = existing();
    if (!form) form = &adopt(new Form2);
    form->m_library = std::move(library);
    showModeless(*form);
}

bool Form2::openToChange(const QString& title, const QString& content, Commit commit) {
    if (Form2* open = existing()) {
        showModeless(*open);  // what is typed there is not thrown away
        return false;
    }
    Form2& form = adopt(new Form2);
    form.m_commit = std::move(commit);
    form.setWindowTitle(QStringLiteral("修改一条代码"));
    form.Command1->setText(QStringLiteral("确认修改"));
    form.Text1->setText(title);
    form.Text2->setPlainText(content);
    form.Text1->end(false);
    showModeless(form);
    return true;
}

Form2::~Form2() = default;

Form2::Form2() {
    setUpWindow(*this, "Form2", QStringLiteral("添加一条代码"), clientSize);
    setProgramIcon(*this);
    // Closing discards the window and what was typed, so the next opening starts empty.
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
}

void Form2::createControls() {
    Label1 = new QLabel(QStringLiteral("标题："), this);
    Text1 = new TitleBox(this);
    Label2 = new QLabel(QStringLiteral("内容："), this);
    Text2 = new ContentBox(this);
    Command1 = new QPushButton(QStringLiteral("确认添加"), this);

    // In tab order; created in that order too, so each box lies above the label before it.
    placeControls({
        {Label1, "Label1", twips(120, 480, 615, 255)},
        {Text1, "Text1", twips(600, 480, 4455, 375)},
        {Label2, "Label2", twips(120, 1200, 615, 255)},
        {Text2, "Text2", twips(600, 1200, 6135, 3255)},
        {Command1, "Command1", twips(5280, 480, 1335, 495)},
    });
    keepLabelsClear();
    Text1->setAccessibleName(QStringLiteral("标题"));
    Text2->setAccessibleName(QStringLiteral("内容"));

    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Labels take no focus: title box, content box, confirm button.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    Text1->setFocus();

    connect(Text1, &QLineEdit::textChanged, this, &Form2::onText1Change);
    connect(Text2, &QPlainTextEdit::textChanged, this, &Form2::onText2Change);
    connect(Command1, &QPushButton::clicked, this, &Form2::onCommand1Click);
}

void Form2::keepLabelsClear() {
    // The layout starts both boxes inside their labels, over the colon of "标题：" in the
    // default font: the boxes start after the longer caption instead, their right edges kept.
    constexpr int gap = 2;
    int clear = 0;
    for (const QLabel* label : {Label1, Label2})
        clear = std::max(clear, label->x() + label->contentsRect().left() +
                                    label->fontMetrics().horizontalAdvance(label->text()) + gap);
    for (QWidget* box : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2)}) {
        QRect place = box->geometry();
        if (place.left() < clear) place.setLeft(clear);
        box->setGeometry(place);
    }
}

void Form2::onText1Change() {
    m_pendingTitle = Text1->text();
}

void Form2::onText2Change() {
    // The raw text is what the user typed: toPlainText() would turn a no-break space into a
    // space and a line separator into a line break, hiding them from the code-page check.
    // Only the box's own line breaks (paragraph separators there) become CR LF; one the user
    // typed or pasted as a character stays one, for the code-page check to refuse.
    const QTextDocument* document = Text2->document();
    const QString raw = document->toRawText();
    m_pendingContent.clear();
    m_pendingContent.reserve(raw.size());
    int block = 0;
    for (const QChar ch : raw) {
        if (ch == QChar::ParagraphSeparator) {
            const bool typed = document->findBlockByNumber(++block).userState() ==
                               ContentBox::kTypedParagraphSeparator;
            m_pendingContent += typed ? QString(ch) : QStringLiteral("\r\n");
        } else {
            m_pendingContent += ch;
        }
    }
}
