/*
 * Accepts a whole text only when IsStorableEventText allows it; the cursor position is ignored.
 */
#include "events_ui/EventTextValidator.h"

#include "events/Event.h"

QValidator::State TEventTextValidator::validate(QString &input, int & /*pos*/) const {
  return IsStorableEventText(input) ? Acceptable : Invalid;
}
