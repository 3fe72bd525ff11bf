#pragma once

#include <QString>

namespace platform {

enum class Buttons { Ok, YesNo };  // Yes/No boxes make Yes the default button
enum class Button { Ok, Yes, No };

// The modal dialogs the windows show. Texts may hold CR LF; they are shown as line breaks.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // The text of the field on OK, the empty string on Cancel.
    virtual QString inputText(const QString& prompt, const QString& title,
                              const QString& defaultText) = 0;

    // A message box without an icon; returns the button pressed.
    virtual Button message(const QString& text, const QString& title, Buttons buttons) = 0;
};

}  // namespace platform
