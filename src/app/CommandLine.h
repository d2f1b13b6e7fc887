#pragma once

#include "support/Exceptions.h"

#include <QChar>
#include <QString>
#include <QStringList>

KZ_BASE_EXCEPTION(ECommandLine, EKlimoZazaver)
namespace CommandLineErrors {
KZ_EXCEPTION(EInvalidIndex, ECommandLine, "Es wurde ein ungültiger Index angegeben.")
KZ_EXCEPTION(EIsNoSwitch, ECommandLine, "Der Parameter ist kein Schalter.")
KZ_EXCEPTION(EHasNoValue, ECommandLine, "Der Parameter enthält keinen Wert.")
} // namespace CommandLineErrors

class TCommandLineParameters;

// One argument as the platform delivered it. A switch starts with the switch character and may
// carry a value after the first value separator ("/com:3", "/x:C:\daten" has the value "C:\daten").
class TCommandLineParameter {
public:
  explicit TCommandLineParameter(const TCommandLineParameters &owner) : FOwner(owner) {}

  const QString &Text() const { return FText; }
  bool IsSwitch() const;
  QString Name() const;
  bool HasValue() const;
  QString Value() const;

private:
  friend class TCommandLineParameters;
  const TCommandLineParameters &FOwner;
  QString FText;
};

// The process's arguments after the program name. Indexed access reloads one owned parameter
// object, so a reference taken earlier shows the argument of the latest access: read what you
// need from it at once.
class TCommandLineParameters {
public:
  explicit TCommandLineParameters(QStringList arguments);
  TCommandLineParameters(const TCommandLineParameters &) = delete;
  TCommandLineParameters &operator=(const TCommandLineParameters &) = delete;

  QChar SwitchChar() const { return FSwitchChar; }
  QChar ValueSeparator() const { return FValueSeparator; }

  int Count() const { return static_cast<int>(FArguments.size()); }
  const TCommandLineParameter &Parameters(int index) const;
  int CountOf(bool isSwitch) const;
  const TCommandLineParameter &ParameterOf(int n, bool isSwitch) const;
  int IndexOfSwitch(const QString &name, bool caseSensitive) const;
  bool HasSwitch(const QString &name, bool caseSensitive) const;

  // Whether an argument is a switch: it starts with the switch character and its name part
  // holds no path delimiter.
  bool IsSwitchText(const QString &text) const;

private:
  QChar FSwitchChar = QLatin1Char('/');
  QChar FValueSeparator = QLatin1Char(':');
  QStringList FArguments;
  mutable TCommandLineParameter FParameter;
};

// The process-wide parser over QCoreApplication::arguments(), created on first use.
TCommandLineParameters &CommandLine();
