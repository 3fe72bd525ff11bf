/*
 * Hands out the current dialogs and system through two non-owning pointers that are never null.
 */
#include "platform/services.h"

#include "platform/qt_dialogs.h"
#include "platform/qt_system.h"

namespace platform {
namespace {

QtDialogs g_qtDialogs;
QtSystem g_qtSystem;
Dialogs* g_dialogs = &g_qtDialogs;
System* g_system = &g_qtSystem;

}  // namespace

Dialogs& dialogs() {
    return *g_dialogs;
}
System& system() {
    return *g_system;
}

// Sets both each time, so a nullptr also undoes an earlier replacement.
void install(Dialogs* dialogs, System* system) {
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
    g_system = system ? system : &g_qtSystem;
}

}  // namespace platform
