/*
 * Sends a notice to the platform's dialogs under one fixed title.
 */
#include "ui/common/message_box.h"

#include "platform/services.h"

platform::Button notice(const QString& text, platform::Buttons buttons) {
    return platform::dialogs().message(text, QStringLiteral("提示"), buttons);
}
