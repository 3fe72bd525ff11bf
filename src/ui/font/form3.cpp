#include "ui/font/form3.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QShortcut>
#include <algorithm>
#include <vector>

#include "ui/common/content_view.h"
#include "ui/common/window_setup.h"
#include "ui/font/form3_options.h"

namespace {

using form3::OptionRow;
using form3::Property;

// 5235 x 3525 twips.
constexpr QSize clientSize{349, 235};

// One property of the content view, read once per load-step test.
struct Reading {
    float size = 0;
    std::uint32_t color = 0;
    QString name;
};

Reading read(const ContentView& view, Property property) {
    Reading reading;
    switch (property) {
        case Property::FontSize:
            reading.size = view.fontSize();
            break;
        case Property::ForeColor:
            reading.color = view.foreColor();
            break;
        case Property::FontName:
            reading.name = view.fontName();
            break;
        case Property::BackColor:
            reading.color = view.backColor();
            break;
    }
    return reading;
}

}  // namespace

Form3& Form3::instance() {
    return *existing();
}

void Form3::open(ContentView& view) {
    Form3* form = existing();
    if (!form) {
        form = &adopt(new Form3(view));
        form->loadStep();
    }
    form->m_view = &view;  // reopening keeps the marks but sets the view it was opened for
    showModeless(*form);
}

Form3::~Form3() = default;

Form3::Form3(ContentView& view) : m_view(&view) {
    setUpWindow(*this, "Form3", QStringLiteral("字体设置"), clientSize);
    setProgramIcon(*this);
    // Closing discards the window, so the next opening runs the load step again.
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    // Every change applies at once, so a keyboard user can leave the window as a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setToolTip(QStringLiteral("Esc：关闭"));
}

void Form3::createControls() {
    for (const form3::FrameRow& row : form3::frames()) {
        QGroupBox* frame = new QGroupBox(QString::fromUtf8(row.caption), this);
        frame->setObjectName(QString::fromLatin1(row.name));
        frame->setGeometry(row.geometry);
        this->*row.member = frame;
    }
    const auto rows = form3::options();
    std::vector<std::pair<int, QRadioButton*>> tabOrder;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        // Radio buttons are exclusive among the buttons of their frame.
        QRadioButton* option = new QRadioButton(QString::fromUtf8(row.caption),
                                                this->*form3::frames()[row.frame].member);
        option->setObjectName(QString::fromLatin1(row.name));
        option->setGeometry(row.geometry);
        // clicked, not toggled: the load step's marks must not run click actions.
        connect(option, &QRadioButton::clicked, this,
                [this, i] { onOptionClick(static_cast<int>(i)); });
        this->*row.member = option;
        tabOrder.emplace_back(row.tab, option);
    }
    // Frames take no focus, so the chain holds the options alone, in their tab order.
    std::sort(tabOrder.begin(), tabOrder.end());
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    }
}

void Form3::loadStep() {
    const auto frames = form3::frames();
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const ContentView* view = m_view;
        if (!view) return;
        const Property property = frames[f].property;
        const Reading reading = read(*view, property);
        for (const OptionRow& row : form3::options()) {
            if (row.frame != static_cast<int>(f)) continue;
            QRadioButton* option = this->*row.member;
            bool matches = false;
            switch (property) {
                case Property::FontSize:
                    // Exact single-precision equality, as the view reads its size back.
                    matches = reading.size == row.sizeMark.value_or(option->text().toFloat());
                    break;
                case Property::ForeColor:
                case Property::BackColor:
                    matches = reading.color == row.color;
                    break;
                case Property::FontName:
                    matches = reading.name == QString::fromUtf8(row.caption);
                    break;
            }
            if (matches) {
                option->setChecked(true);
                break;
            }
        }
    }
}

void Form3::onOptionClick(int index) {
    ContentView* view = m_view;
    if (!view) return;
    const OptionRow& row = form3::options()[static_cast<std::size_t>(index)];
    switch (form3::frames()[row.frame].property) {
        case Property::FontSize:
            // The caption is data: the size applied is the number it reads.
            view->setFontSize((this->*row.member)->text().toFloat());
            break;
        case Property::ForeColor:
            view->setForeColor(row.color);
            break;
        case Property::FontName:
            view->setFontName(QString::fromUtf8(row.caption));
            break;
        case Property::BackColor:
            view->setBackColor(row.color);
            break;
    }
}
