#pragma once

#include "platform/dialogs.h"

namespace platform {

// QInputDialog and QMessageBox with the buttons a Chinese desktop shows and no icon.
class QtDialogs : public Dialogs {
  public:
    QString inputText(const QString& prompt, const QString& title,
                      const QString& defaultText) override;
    Button message(const QString& text, const QString& title, Buttons buttons) override;
};

// Dialog labels show "\n" as a line break; CR LF would show the CR as well on some styles.
QString withLineBreaks(const QString& text);

}  // namespace platform
