/*
 * Returns the writable documents location reported by Qt's standard paths.
 */
#include "support/SpecialFolder.h"

#include <QStandardPaths>

QString PersonalFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
