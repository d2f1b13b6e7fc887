/*
 * Splits command-line arguments into switches and plain parameters. A switch starts with the
 * switch character and may carry a value after the separator. TCommandLineParameters indexes the
 * arguments either overall or counted within switches or within the rest. The program's own
 * arguments, without its path, are parsed into one static instance.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>

bool TCommandLineParameter::IsSwitch() const {
  if (FText.isEmpty() || FText.front() != FSwitchChar)
    return false;
  // Here "/" also starts every absolute path: an argument whose name part holds another "/"
  // ("/home/anna/regeln.kme") is a file, not a switch. Switch names never contain one.
  const auto separator = FText.indexOf(FValueSeparator);
  // With the separator at index 5, as in "/port" followed by a value, mid(1, 4) gives "port". A
  // "/" in the value then does not turn the argument into a file. Without a separator, length -1
  // takes everything after the switch character.
  const QStringView name = QStringView(FText).mid(1, separator < 0 ? -1 : separator - 1);
  return !name.contains(QLatin1Char('/'));
}

QString TCommandLineParameter::Name() const {
  // Name, HasValue and Value raise EIsNoSwitch for a plain parameter, so callers check IsSwitch
  // first.
  if (!IsSwitch())
    throw EIsNoSwitch();
  const auto separator = FText.indexOf(FValueSeparator);
  return separator < 0 ? FText.mid(1) : FText.mid(1, separator - 1);
}

bool TCommandLineParameter::HasValue() const {
  if (!IsSwitch())
    throw EIsNoSwitch();
  // An argument ending in the separator has a value: the empty string.
  return FText.contains(FValueSeparator);
}

QString TCommandLineParameter::Value() const {
  if (!IsSwitch())
    throw EIsNoSwitch();
  const auto separator = FText.indexOf(FValueSeparator);
  if (separator < 0)
    throw EHasNoValue();
  return FText.mid(separator + 1);
}

TCommandLineParameters::TCommandLineParameters(QStringList arguments)
    : FArguments(std::move(arguments)) {}

bool TCommandLineParameters::IsSwitchText(const QString &text) const {
  return TCommandLineParameter(text, FSwitchChar, FValueSeparator).IsSwitch();
}

TCommandLineParameter TCommandLineParameters::Parameters(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  return TCommandLineParameter(FArguments.at(index), FSwitchChar, FValueSeparator);
}

int TCommandLineParameters::CountOf(bool isSwitch) const {
  int count = 0;
  for (const QString &argument : FArguments)
    if (IsSwitchText(argument) == isSwitch)
      ++count;
  return count;
}

// n counts from 0 among arguments of the chosen kind only. For "/a", "file", "/b", ParameterOf(1,
// true) returns "/b". A negative or too large n raises EInvalidIndex.
TCommandLineParameter TCommandLineParameters::ParameterOf(int n, bool isSwitch) const {
  if (n >= 0) {
    int seen = 0;
    for (int i = 0; i < Count(); ++i) {
      if (IsSwitchText(FArguments.at(i)) != isSwitch)
        continue;
      if (seen++ == n)
        return Parameters(i);
    }
  }
  throw EInvalidIndex();
}

int TCommandLineParameters::IndexOfSwitch(const QString &name, bool caseSensitive) const {
  for (int i = 0; i < Count(); ++i) {
    const TCommandLineParameter parameter = Parameters(i);
    if (!parameter.IsSwitch())
      continue;
    const QString candidate = parameter.Name();
    // The first match wins, so a repeated switch gives the index of its first occurrence.
    if (caseSensitive ? candidate == name : candidate.toLower() == name.toLower())
      return i;
  }
  return -1;
}

bool TCommandLineParameters::HasSwitch(const QString &name, bool caseSensitive) const {
  return IndexOfSwitch(name, caseSensitive) >= 0;
}

TCommandLineParameters &CommandLine() {
  // mid(1) drops the program path. The arguments are read once, on the first call.
  static TCommandLineParameters parameters(QCoreApplication::arguments().mid(1));
  return parameters;
}
