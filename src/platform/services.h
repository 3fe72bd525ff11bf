#pragma once

#include "platform/dialogs.h"
#include "platform/system.h"

namespace platform {

// The implementations in use: the Qt ones unless a test installed its own.
Dialogs& dialogs();
System& system();

// Replaces the implementations (tests); nullptr restores the Qt one. The caller keeps
// ownership and must restore before the object dies.
void install(Dialogs* dialogs, System* system);

}  // namespace platform
