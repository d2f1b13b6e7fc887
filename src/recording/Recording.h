#pragma once

#include "acquisition/MeasurementStore.h"
#include "support/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One recorded poll: the stored record, the instant it was taken with the offset of the local
// time then, the box's battery and the port it was read from.
struct TRecordedMeasurement {
  TMeasurement Measurement; // Time: the local time of UtcMSecs in this program's time zone
  std::int64_t UtcMSecs = 0;
  int UtcOffsetSecs = 0; // east of UTC, when it was recorded
  double BatteryVoltage = 0;
  // The port as the program names it: "COM3", or "rfc2217://HOST:PORT" for a network port.
  QString PortName;
};

// The recorded form of a record that was stored just now (Time is close to the clock): its
// instant and offset are taken from the clock, which knows them even in the hour that repeats
// when summer time ends; an older Time is read as local time.
TRecordedMeasurement RecordedMeasurement(const TMeasurement &measurement, double batteryVoltage,
                                         const QString &portName);

KZ_BASE_EXCEPTION(ERecording, EKlimoZazaver)

// The file could not be opened or read (missing, not readable, a folder). The message names the
// file without its directory and gives the reason.
class ERecordingNotOpened : public ERecording {
public:
  ERecordingNotOpened(const QString &fileName, const QString &reason);
};
// A file that is not a recording of this program (another SQLite database, or no database).
class ERecordingInvalid : public ERecording {
public:
  explicit ERecordingInvalid(const QString &fileName);
};
// A recording of a later version whose layout this one does not know.
class ERecordingNewer : public ERecording {
public:
  explicit ERecordingNewer(const QString &fileName);
};
// A recording to append to that may not be written.
class ERecordingReadOnly : public ERecording {
public:
  explicit ERecordingReadOnly(const QString &fileName);
};
// Another program (or this one) already records into the file.
class ERecordingInUse : public ERecording {
public:
  explicit ERecordingInUse(const QString &fileName);
};
// Appending failed; nothing of the failed call is in the file. DiskFull tells a full disk (which
// goes away when space is freed) from the rest.
class ERecordingWrite : public ERecording {
public:
  ERecordingWrite(const QString &fileName, const QString &reason, bool diskFull);
  bool DiskFull() const noexcept { return FDiskFull; }

private:
  bool FDiskFull;
};

// A recording file: a SQLite database with one row per stored poll (see README for its layout).
// Opened for appending, it is created when missing, kept locked against a second writer for as
// long as the object lives, and readable by others meanwhile (WAL journal). Opened for reading,
// it is never changed. Not thread-safe: one thread uses an object.
class TRecording {
public:
  enum TMode : std::uint8_t { rmAppend, rmRead };

  // The layout this version writes, kept in PRAGMA user_version; a later version migrates from it.
  static constexpr int SchemaVersion = 1;
  // PRAGMA application_id of our recordings ("KZrc"): a SQLite file of another program is refused.
  static constexpr std::int32_t ApplicationId = 0x4B5A7263;

  // Raises ERecordingNotOpened, ERecordingInvalid, ERecordingNewer, ERecordingReadOnly or
  // ERecordingInUse.
  TRecording(const QString &fileName, TMode mode);
  ~TRecording();
  TRecording(const TRecording &) = delete;
  TRecording &operator=(const TRecording &) = delete;

  const QString &FileName() const { return FFileName; }

  // Appends the rows in one transaction: all of them or, raising ERecordingWrite, none.
  void Append(std::span<const TRecordedMeasurement> rows);
  // The last count rows by time, oldest first. Raises ERecordingNotOpened when reading fails.
  std::vector<TRecordedMeasurement> Last(int count);
  // Every row with from <= time < to (either bound may be missing), in time order, handed to
  // visit one at a time so a year of rows never has to fit into memory.
  void ForEach(std::optional<std::int64_t> fromUtcMSecs, std::optional<std::int64_t> toUtcMSecs,
               const std::function<void(const TRecordedMeasurement &)> &visit);
  std::int64_t Count();

private:
  void Close();
  // Opens FileName, or the URI when one is given.
  void OpenDatabase(int flags, const QByteArray &uri = QByteArray());
  void CheckOrCreateSchema(bool mayCreate);
  void Execute(const char *sql);
  sqlite3_stmt *Prepare(const char *sql);
  [[noreturn]] void RaiseReadFailure();
  TRecordedMeasurement RowOf(sqlite3_stmt *statement) const;

  QString FFileName;
  sqlite3 *FDb = nullptr;
  sqlite3_stmt *FInsert = nullptr;
  // Our own descriptor of the file, holding the writer's lock (flock, which SQLite's own POSIX
  // locks do not see). Closed only after SQLite has closed the file: closing any descriptor of a
  // file drops every POSIX lock the process holds on it, SQLite's included.
  int FLockFd = -1;
  // Device and inode of a file appended to, while this object holds it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> FIdentity;
};
