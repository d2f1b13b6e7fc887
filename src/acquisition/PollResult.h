#pragma once

#include "support/MeasuredQuantity.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <optional>

// The debug log of the polling cycle ("klimo.poll"): the cause of every failed poll. Off unless
// asked for, e.g. QT_LOGGING_RULES="klimo.poll.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPoll)

// Why a poll failed. The message log says the same for every cause; the cause goes to the debug
// log, where it helps to tell a loose cable from a box that answers nonsense.
enum TPollFailureKind : std::uint8_t {
  pfNoResponse,    // the box did not answer within the time-out
  pfInvalidAnswer, // it answered, but not as it should (handshake, sensor data)
  pfIoError,       // the system refused a read, a write or a setting of the port
  pfDeviceLost,    // the system reported the port as gone
  pfOther,         // anything else, a fault of the program included
};

struct TPollFailure {
  TPollFailureKind Kind = pfOther;
  // The errno of a refused port operation; 0 when there is none.
  int SystemError = 0;
  // The error's own message.
  QString Message;
};

// One line for the debug log: the kind, the error's message and the system's reason.
QString PollFailureDescription(const TPollFailure &failure);

// What one poll hands back: the values read from the box, or why they could not be read. Made on
// the worker while it owns the driver, so nobody has to read the driver's cache again afterwards.
struct TPollResult {
  // The record's values (valid only after a success).
  TMeasuredValues Values;
  // The box's battery, which the record does not keep: it decides on the charge line.
  double BatteryVoltage = 0;
  std::optional<TPollFailure> Failure;

  bool Succeeded() const { return !Failure; }
  static TPollResult Failed(TPollFailure failure) {
    TPollResult result;
    result.Failure = std::move(failure);
    return result;
  }
};
