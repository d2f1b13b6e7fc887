#include "app/CommandLine.h"

#include <QCoreApplication>

using namespace CommandLineErrors;

bool TCommandLineParameter::IsSwitch() const { return FOwner.IsSwitchText(FText); }

QString TCommandLineParameter::Name() const {
  if (!IsSwitch())
    throw EIsNoSwitch();
  const auto separator = FText.indexOf(FOwner.ValueSeparator());
  return separator < 0 ? FText.mid(1) : FText.mid(1, separator - 1);
}

bool TCommandLineParameter::HasValue() const {
  if (!IsSwitch())
    throw EIsNoSwitch();
  return FText.contains(FOwner.ValueSeparator());
}

QString TCommandLineParameter::Value() const {
  if (!IsSwitch())
    throw EIsNoSwitch();
  const auto separator = FText.indexOf(FOwner.ValueSeparator());
  if (separator < 0)
    throw EHasNoValue();
  return FText.mid(separator + 1);
}

TCommandLineParameters::TCommandLineParameters(QStringList arguments)
    : FArguments(std::move(arguments)), FParameter(*this) {}

bool TCommandLineParameters::IsSwitchText(const QString &text) const {
  if (text.isEmpty() || text.front() != FSwitchChar)
    return false;
  // Here "/" also starts every absolute path: an argument whose name part holds another "/"
  // ("/home/anna/regeln.kme") is a file, not a switch. Switch names never contain one.
  const auto separator = text.indexOf(FValueSeparator);
  const QStringView name = QStringView(text).mid(1, separator < 0 ? -1 : separator - 1);
  return !name.contains(QLatin1Char('/'));
}

const TCommandLineParameter &TCommandLineParameters::Parameters(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  FParameter.FText = FArguments.at(index);
  return FParameter;
}

int TCommandLineParameters::CountOf(bool isSwitch) const {
  int count = 0;
  for (const QString &argument : FArguments)
    if (IsSwitchText(argument) == isSwitch)
      ++count;
  return count;
}

const TCommandLineParameter &TCommandLineParameters::ParameterOf(int n, bool isSwitch) const {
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
    const TCommandLineParameter &parameter = Parameters(i);
    if (!parameter.IsSwitch())
      continue;
    const QString candidate = parameter.Name();
    if (caseSensitive ? candidate == name : candidate.toLower() == name.toLower())
      return i;
  }
  return -1;
}

bool TCommandLineParameters::HasSwitch(const QString &name, bool caseSensitive) const {
  return IndexOfSwitch(name, caseSensitive) >= 0;
}

TCommandLineParameters &CommandLine() {
  static TCommandLineParameters parameters(QCoreApplication::arguments().mid(1));
  return parameters;
}
