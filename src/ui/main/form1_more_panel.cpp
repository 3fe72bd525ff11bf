// The More panel's commands.
#include "ui/entry/form2.h"
#include "ui/font/form3.h"
#include "ui/main/form1.h"

void Form1::onCommand6Click() {
    Form3::open(*Text1);
}

void Form1::onCommand7Click() {
    Form2::open(m_libraryFile);
}
