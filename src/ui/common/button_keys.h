#pragma once

class QWidget;

// Enter (Return or the keypad's) on a focused push button of `window` clicks it, as it does
// on Windows; Space already does. A held key clicks once: its repeats would otherwise also
// answer the question box the first click may open. Boxes keep their own Enter.
void clickFocusedButtonsOnEnter(QWidget& window);
