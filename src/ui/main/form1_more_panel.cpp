// The More panel: showing it in place of the search, and its commands.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/common/search_box.h"
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

void Form1::onCommand6Click() {
    Form3::open(*Text1);
}

void Form1::onCommand7Click() {
    Form2::open(m_libraryFile);
}

void Form1::toggleMorePanel() {
    const bool showPanel = Command1->text() == QStringLiteral("更多");
    Text2->setVisible(!showPanel);
    Command4->setVisible(!showPanel);
    Label1->setVisible(!showPanel);
    Frame1->setVisible(showPanel);
    Command1->setText(showPanel ? QStringLiteral("收起") : QStringLiteral("更多"));
}
