#pragma once

#include <QString>

#include <optional>

// The message of the exception of type TException that the call raises; nothing when it raises
// none. Exceptions of other types go on up, and the test fails on them as on any other.
// EXPECT_EQ(ThrownMessage<E>(...), QStringLiteral("...")) therefore fails when nothing is thrown,
// where a bare try/catch that checks the message in its handler would pass.
template <typename TException, typename TCall> std::optional<QString> ThrownMessage(TCall &&call) {
  try {
    call();
  } catch (const TException &error) {
    return error.Message();
  }
  return std::nullopt;
}
