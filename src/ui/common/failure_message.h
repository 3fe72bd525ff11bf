#pragma once

#include <QString>

#include "library/status.h"

// The message box text for a failed library operation: which file, what failed, the
// system's reason, and whether the file was left as it was. Plain Chinese, CR LF breaks.
QString failureMessage(const quarnel::Error& error);

// The one notice when a library opened but its tidied text could not be written back.
QString unsavedTidyMessage(const quarnel::Error& error);

// The notice when a start met a write in place that an earlier run did not finish.
QString interruptedWriteMessage(const quarnel::InterruptedWrite& found);
