// No box covers a label's text, in any window: the text as drawn (its advance and its glyphs'
// extent from the label's top left) meets no sibling control but another label.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <string>
#include <vector>

#include "fresh_start.h"
#include "more_panel.h"
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

namespace {

// The label's text in its parent's coordinates.
QRect textRect(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect contents = label.contentsRect().translated(label.pos());
    QRect ink = metrics.boundingRect(label.text());
    ink.setLeft(std::min(ink.left(), 0));
    ink.setRight(std::max(ink.right(), metrics.horizontalAdvance(label.text()) - 1));
    return ink.translated(contents.left(), contents.top() + metrics.ascent());
}

// Each label whose text a visible sibling covers, with that sibling.
std::vector<std::string> coveredLabels(const QWidget& window) {
    std::vector<std::string> covered;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        const QRect text = textRect(*label);
        for (const QObject* child : label->parentWidget()->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (!sibling || sibling == label || qobject_cast<const QLabel*>(sibling) ||
                !sibling->isVisibleTo(&window))
                continue;
            if (sibling->geometry().intersects(text))
                covered.push_back(
                    (label->objectName() + QStringLiteral(" under ") + sibling->objectName())
                        .toStdString());
        }
    }
    return covered;
}

TEST(LabelText, noControlCoversALabelsTextInAnyWindow) {
    FreshStart run;
    Form1& form = run.open("----------A\r\na\r\n");
    form.show();
    EXPECT_EQ(coveredLabels(form), std::vector<std::string>());
    form.toggleMorePanel();
    EXPECT_EQ(coveredLabels(form), std::vector<std::string>());

    Form2& adding = more_panel::open<Form2>(&Form1::Command7);
    EXPECT_EQ(coveredLabels(adding), std::vector<std::string>());
    more_panel::close<Form2>();
    form.selectRow(0);
    form.changeSelectedEntry();
    ASSERT_TRUE(Form2::hasInstance());
    EXPECT_EQ(coveredLabels(Form2::instance()), std::vector<std::string>());
    more_panel::close<Form2>();

    Form3& font = more_panel::open<Form3>(&Form1::Command6);
    EXPECT_EQ(coveredLabels(font), std::vector<std::string>());
    more_panel::close<Form3>();
}

}  // namespace
