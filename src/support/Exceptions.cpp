/*
 * Keeps each message both as a QString and as UTF-8, so what() can return a pointer that lives as
 * long as the exception.
 */
#include "support/Exceptions.h"

#include <cerrno>
#include <cstring>

EKlimoZazaver::EKlimoZazaver(QString message)
    : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

namespace {
QString OSErrorText(int errorCode) {
  return QStringLiteral("Systemfehler. Code: %1.\n%2")
      .arg(errorCode)
      .arg(QString::fromLocal8Bit(std::strerror(errorCode)));
}
} // namespace

EOSError::EOSError(int errorCode) : EKlimoZazaver(OSErrorText(errorCode)), FErrorCode(errorCode) {}

// errno is read at the throw, so nothing that may change it can run before this call.
void RaiseLastOSError() { throw EOSError(errno); }
