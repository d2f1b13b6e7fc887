#pragma once

#include "acquisition/Acquisition.h"
#include "app_ui/MainForm.h"
#include "common/TestEventLoop.h"

// The window connects in the background: waits, running the event loop, until the attempt
// begun last has ended (at once when none runs).
inline bool WaitForConnectAttempt(TMainForm &form) {
  return ProcessEventsUntil([&] { return form.Acquisition().ConnectionState() != csConnecting; });
}
