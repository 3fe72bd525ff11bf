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

}  // namespace platform
