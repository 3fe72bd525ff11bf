#pragma once

#include <QString>

#include "platform/dialogs.h"

// The program's refusals, notices and questions: a box titled "提示" without an icon.
platform::Button notice(const QString& text, platform::Buttons buttons = platform::Buttons::Ok);
