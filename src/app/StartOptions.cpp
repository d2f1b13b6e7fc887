/*
 * Turns the command line into start options and builds the list of poll intervals offered to the
 * window. Each switch is looked up without regard to case through IndexOfSwitch, so only its first
 * occurrence counts. A value that is missing, not a number or out of range leaves its option
 * unset.
 */
#include "app/StartOptions.h"

#include "app/CommandLine.h"

#include <array>

namespace {

// Gives nothing when the switch is absent, has no value, is not a decimal integer or lies outside
// low..high inclusive; "/interval:0" and "/interval:abc" both give nothing.
std::optional<int> SwitchValueInRange(const TCommandLineParameters &commandLine,
                                      const QString &name, int low, int high) {
  const int index = commandLine.IndexOfSwitch(name, false);
  if (index < 0)
    return std::nullopt;
  const TCommandLineParameter parameter = commandLine.Parameters(index);
  if (!parameter.HasValue())
    return std::nullopt;
  bool ok = false;
  const int value = parameter.Value().toInt(&ok, 10);
  if (!ok || value < low || value > high)
    return std::nullopt;
  return value;
}

// Both placeholders are %1, so 5 gives "5s (5h)".
QString IntervalText(int seconds) { return QStringLiteral("%1s (%1h)").arg(seconds); }

} // namespace

TStartOptions ParseStartOptions(const TCommandLineParameters &commandLine) {
  TStartOptions options;
  options.Hidden = commandLine.HasSwitch(QStringLiteral("hidden"), false);
  options.Connect = commandLine.HasSwitch(QStringLiteral("connect"), false);
  options.ComPort = SwitchValueInRange(commandLine, QStringLiteral("com"), 1, 64);
  // The first ":" ends the switch's name, so the address keeps all of its own.
  if (const int index = commandLine.IndexOfSwitch(QStringLiteral("com"), false); index >= 0) {
    const TCommandLineParameter parameter = commandLine.Parameters(index);
    if (parameter.HasValue() &&
        parameter.Value().startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive))
      options.NetworkPort = parameter.Value();
  }
  options.PollInterval = SwitchValueInRange(commandLine, QStringLiteral("interval"), 1, 60);
  if (const int index = commandLine.IndexOfSwitch(QStringLiteral("record"), false); index >= 0) {
    const TCommandLineParameter parameter = commandLine.Parameters(index);
    if (parameter.HasValue() && !parameter.Value().isEmpty())
      options.RecordFile = parameter.Value();
  }
  // Only the first argument that is not a switch is used; any further ones are ignored.
  if (commandLine.CountOf(false) > 0)
    options.EventFile = commandLine.ParameterOf(0, false).Text();
  return options;
}

TIntervalList BuildIntervalList(std::optional<int> pollInterval) {
  static constexpr std::array FixedIntervals = {1, 5, 10, 15, 30, 60};
  TIntervalList list;
  // Without an option there is nothing to place, and Selected stays 0.
  bool placed = !pollInterval;
  for (const int seconds : FixedIntervals) {
    // The option goes in before the first fixed value that is not smaller. For 7, Selected becomes
    // 2 (after 1 and 5), and "7s (7h)" is inserted before 10. For 10, Selected is 2 and no extra
    // entry is added. A value above 60 is never placed and leaves Selected at 0.
    if (!placed && *pollInterval <= seconds) {
      list.Selected = static_cast<int>(list.Entries.size());
      if (*pollInterval < seconds)
        list.Entries.push_back({IntervalText(*pollInterval), *pollInterval});
      placed = true;
    }
    list.Entries.push_back({IntervalText(seconds), seconds});
  }
  return list;
}
