#pragma once

#include <QString>

#include <optional>
#include <vector>

class TCommandLineParameters;

// What the command line asks of a start. Invalid values are ignored silently.
struct TStartOptions {
  bool Hidden = false;
  bool Connect = false;
  std::optional<int> ComPort; // /com:N with N in 1..64
  // /com:rfc2217://HOST:PORT (the scheme in any case), as given: the one who connects checks
  // the address and ignores it when it is none
  std::optional<QString> NetworkPort;
  std::optional<int> PollInterval;   // /interval:N with N in 1..60
  std::optional<QString> EventFile;  // the first argument that is not a switch
  std::optional<QString> RecordFile; // /record:FILE with a file name
};

// Switches are looked up without regard to case; when one is given twice, the first counts.
TStartOptions ParseStartOptions(const TCommandLineParameters &commandLine);

struct TIntervalEntry {
  QString Text; // "5s (5h)": at n seconds per poll the store's 3600 records span n hours
  int Seconds = 0;
};

struct TIntervalList {
  std::vector<TIntervalEntry> Entries;
  int Selected = 0;
};

// The fixed intervals 1, 5, 10, 15, 30 and 60 s; a valid option that is none of them gets an
// entry of its own in ascending position and is selected, otherwise the first entry is.
TIntervalList BuildIntervalList(std::optional<int> pollInterval);
