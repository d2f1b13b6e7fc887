#pragma once

#include "support/Exceptions.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <utility>

KZ_BASE_EXCEPTION(ECommandLine, EKlimoZazaver)
KZ_EXCEPTION(EIsNoSwitch, ECommandLine, "Der Parameter ist kein Schalter.")
KZ_EXCEPTION(EHasNoValue, ECommandLine, "Der Parameter enthält keinen Wert.")

// One argument as the platform delivered it. A switch starts with the switch character and may
// carry a value after the first value separator ("/com:3", "/x:C:\daten" has the value "C:\daten").
// A value of its own: it stays as it is when its parser is used again or goes away.
class TCommandLineParameter {
public:
  TCommandLineParameter(QString text, QChar switchChar, QChar valueSeparator)
      : FText(std::move(text)), FSwitchChar(switchChar), FValueSeparator(valueSeparator) {}

  const QString &Text() const { return FText; }
  // It starts with the switch character and its name part holds no path delimiter.
  bool IsSwitch() const;
  QString Name() const;
  bool HasValue() const;
  QString Value() const;

private:
  QString FText;
  QChar FSwitchChar;
  QChar FValueSeparator;
};

// The process's arguments after the program name.
class TCommandLineParameters {
public:
  explicit TCommandLineParameters(QStringList arguments);
  TCommandLineParameters(const TCommandLineParameters &) = delete;
  TCommandLineParameters &operator=(const TCommandLineParameters &) = delete;

  QChar SwitchChar() const { return FSwitchChar; }
  QChar ValueSeparator() const { return FValueSeparator; }

  int Count() const { return static_cast<int>(FArguments.size()); }
  TCommandLineParameter Parameters(int index) const;
  int CountOf(bool isSwitch) const;
  TCommandLineParameter ParameterOf(int n, bool isSwitch) const;
  int IndexOfSwitch(const QString &name, bool caseSensitive) const;
  bool HasSwitch(const QString &name, bool caseSensitive) const;

  // Whether an argument is a switch (see TCommandLineParameter::IsSwitch).
  bool IsSwitchText(const QString &text) const;

private:
  QChar FSwitchChar = QLatin1Char('/');
  QChar FValueSeparator = QLatin1Char(':');
  QStringList FArguments;
};

// The process-wide parser over QCoreApplication::arguments(), created on first use.
TCommandLineParameters &CommandLine();
