#pragma once

#include "device/PortAddress.h"

#include <QString>
#include <QStringList>

// klimoctl's commands that talk to the box.
enum class TDeviceCommand { Ports, Poll, Beep, Output, Watch };

struct TDeviceArguments {
  TPortAddress Port;  // 1 to 64, or a network port rfc2217://HOST:PORT
  int Count = 1;      // poll: number of polls, at least 1; watch: 0 = until stopped
  int Interval = 1;   // poll: seconds from poll start to poll start, 1 to 60
  bool On = false;    // output: on or off
  QString EventsFile; // watch: the rules to evaluate
  QString ExportFile; // watch: where the measurements go at the end
  // watch: start the programs of the rules even when the user has not confirmed the file
  bool AllowPrograms = false;
  // watch: after the box's port went away, wait for it to come back and go on, instead of ending
  bool Reconnect = false;
  QString RecordFile = QString(); // watch: the recording every stored poll is appended to
};

// The outcome of parsing: the arguments, or one German line saying what is wrong.
struct TParsedDeviceArguments {
  TDeviceArguments Arguments;
  QString Error; // empty when the arguments are fine

  bool Ok() const { return Error.isEmpty(); }
};

// Parses the arguments after the command name. Options take their value as the next argument or
// after "=" (--port 3, --port=3); each may be given once; numbers are plain decimal digits.
// Switches (--allow-programs, --reconnect) take no value.
TParsedDeviceArguments ParseDeviceArguments(TDeviceCommand command, const QStringList &args);
