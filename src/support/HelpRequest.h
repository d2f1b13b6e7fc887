#pragma once

#include <functional>

class QObject;

// Help requests of every window go to one handler: the window program registers the function
// that shows a topic (with its message boxes), so dialogs of lower layers can ask for help
// without knowing who shows it. Without a handler a request does nothing.
using THelpHandler = std::function<void(int contextId)>;

void SetHelpHandler(THelpHandler handler);
void RequestHelp(int contextId);

// A widget's own help context id (0 = none). F1 looks for the nearest one from the focused
// widget upwards.
void SetHelpContext(QObject *object, int contextId);
int HelpContext(const QObject *object);
