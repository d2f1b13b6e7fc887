/*
 * Turns a poll failure into one debug-log line and defines the poll's logging category.
 */
#include "acquisition/PollResult.h"

#include <cstring>

// Debug messages are off by default: klimoctl's standard error stays as it is.
Q_LOGGING_CATEGORY(lcPoll, "klimo.poll", QtInfoMsg)

namespace {
QString KindName(TPollFailureKind kind) {
  switch (kind) {
  case pfNoResponse: return QStringLiteral("time-out");
  case pfInvalidAnswer: return QStringLiteral("invalid answer");
  case pfIoError: return QStringLiteral("I/O error");
  case pfDeviceLost: return QStringLiteral("device lost");
  case pfOther: break;
  }
  // pfOther, like any value outside the enum, ends up here.
  return QStringLiteral("other error");
}
} // namespace

QString PollFailureDescription(const TPollFailure &failure) {
  QString text = KindName(failure.Kind);
  if (!failure.Message.isEmpty())
    text += QStringLiteral(": ") + failure.Message;
  // An errno of 0 means no system reason. For example, pfIoError with errno 5 gives "I/O error:
  // <message> (errno 5: <system text>)".
  if (failure.SystemError != 0)
    text += QStringLiteral(" (errno %1: %2)")
                .arg(failure.SystemError)
                .arg(QString::fromLocal8Bit(std::strerror(failure.SystemError)));
  return text;
}
