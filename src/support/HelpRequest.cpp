/*
 * Keeps the single help handler in a function-local static and stores each object's context id as
 * a dynamic Qt property, so any layer can set or read it.
 */
#include "support/HelpRequest.h"

#include <QObject>
#include <QVariant>

namespace {
THelpHandler &Handler() {
  static THelpHandler handler;
  return handler;
}

constexpr char HelpContextProperty[] = "kzHelpContext";
} // namespace

void SetHelpHandler(THelpHandler handler) { Handler() = std::move(handler); }

void RequestHelp(int contextId) {
  if (Handler())
    Handler()(contextId);
}

void SetHelpContext(QObject *object, int contextId) {
  object->setProperty(HelpContextProperty, contextId);
}

int HelpContext(const QObject *object) {
  const QVariant value = object->property(HelpContextProperty);
  // An object never given an id has no such property and reads as 0.
  return value.isValid() ? value.toInt() : 0;
}
