// The More panel's commands.
#include "ui/main/form1.h"

void Form1::onCommand5Click() {}

void Form1::onCommand6Click() {}

void Form1::onCommand7Click() {}
