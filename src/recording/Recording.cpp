/*
 * Stores polls in an SQLite file and reads them back. In append mode the constructor first flocks
 * the file through a descriptor of its own and registers its device and inode in Writers. It then
 * opens SQLite read-write, checks or creates the schema, switches to WAL and prepares the insert
 * that Append reuses. In read mode it opens read-only and, where nobody can write, falls back to
 * an immutable URI. Close undoes all of this, both from the destructor and after any failure in
 * the constructor. Every SQLite failure leaves as an ERecording exception, chosen by
 * RaiseReadFailure or by Append.
 */
#include "recording/Recording.h"

#include "support/DateTime.h"
#include "support/StringUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A reader waits this long for a writer's checkpoint, a writer for a reader that holds the file
// during one: long enough for either, short enough that nobody seems to hang.
constexpr int BusyTimeoutMs = 1000;

QString BaseName(const QString &fileName) { return QFileInfo(fileName).fileName(); }

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The layout of version 1. Times are UTC milliseconds since 1970 with the local offset beside
// them, so a recording stays right across summer time and a move to another time zone.
const char *const CreateSchema = R"sql(
CREATE TABLE measurement (
  id INTEGER PRIMARY KEY,
  time_ms INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  temperature REAL NOT NULL,
  light REAL NOT NULL,
  noise REAL NOT NULL,
  voltage REAL NOT NULL,
  resistance REAL,
  switch_open INTEGER NOT NULL CHECK (switch_open IN (0, 1)),
  battery REAL NOT NULL,
  port TEXT NOT NULL
);
CREATE INDEX measurement_time ON measurement (time_ms);
PRAGMA application_id = 1264218723;
PRAGMA user_version = 1;
)sql";
static_assert(TRecording::ApplicationId == 1264218723);
static_assert(TRecording::SchemaVersion == 1);

// The order matters: RowOf reads these as columns 0 to 9, and the insert binds the same order as
// parameters 1 to 10.
const char *const Columns = "time_ms, utc_offset_s, temperature, light, noise, voltage, "
                            "resistance, switch_open, battery, port";

// Finalizes a statement on every way out.
struct TStatement {
  sqlite3_stmt *Handle = nullptr;
  TStatement() = default;
  TStatement(const TStatement &) = delete;
  TStatement &operator=(const TStatement &) = delete;
  // sqlite3_finalize on a null handle does nothing, so an unprepared statement may go out of
  // scope. Copying is deleted so that each handle is finalized once.
  ~TStatement() { sqlite3_finalize(Handle); }
};

// The files this process appends to, by device and inode. A second writer in this process is
// refused before it opens a descriptor of its own: closing that descriptor would drop the locks
// SQLite holds on the file for the first one.
std::mutex WritersMutex;
using TIdentity = std::pair<std::uint64_t, std::uint64_t>;
std::set<TIdentity> Writers;

TIdentity IdentityOf(const struct stat &info) { return {info.st_dev, info.st_ino}; }

// No identity when the file does not exist yet; the check is then skipped and the flock below
// decides.
std::optional<TIdentity> FileIdentity(const char *path) {
  struct stat info {};
  if (::stat(path, &info) != 0)
    return std::nullopt;
  return IdentityOf(info);
}

} // namespace

// measurement.Time counts days, so the difference to now is scaled by MSecsPerDay. A poll within a
// minute of now takes now's clock, shifted by that difference, and now's UTC offset: a poll 1.5 s
// old gives offsetMs of about -1500 and now.addMSecs(-1500). Older times go through
// QDateTimeFromDateTime.
TRecordedMeasurement RecordedMeasurement(const TMeasurement &measurement, double batteryVoltage,
                                         const QString &portName) {
  TRecordedMeasurement row;
  row.Measurement = measurement;
  row.BatteryVoltage = batteryVoltage;
  row.PortName = portName;
  const QDateTime now = QDateTime::currentDateTime();
  const double offsetMs = (measurement.Time - DateTimeFromQDateTime(now)) * MSecsPerDay;
  const QDateTime time = std::abs(offsetMs) < 60000.0
                             ? now.addMSecs(static_cast<qint64>(std::llround(offsetMs)))
                             : QDateTimeFromDateTime(measurement.Time);
  row.UtcMSecs = time.toMSecsSinceEpoch();
  row.UtcOffsetSecs = time.offsetFromUtc();
  return row;
}

ERecordingNotOpened::ERecordingNotOpened(const QString &fileName, const QString &reason)
    : ERecording(QStringLiteral("Die Aufzeichnung %1 konnte nicht geöffnet werden: %2.")
                     .arg(BaseName(fileName), reason)) {}

ERecordingInvalid::ERecordingInvalid(const QString &fileName)
    : ERecording(QStringLiteral("Die Datei %1 ist keine Aufzeichnung von Klimo Zazaver.")
                     .arg(BaseName(fileName))) {}

ERecordingNewer::ERecordingNewer(const QString &fileName)
    : ERecording(QStringLiteral("Die Aufzeichnung %1 wurde mit einer höheren Version von Klimo "
                                "Zazaver erzeugt und kann nicht geöffnet werden.")
                     .arg(BaseName(fileName))) {}

ERecordingReadOnly::ERecordingReadOnly(const QString &fileName)
    : ERecording(QStringLiteral("Die Aufzeichnung %1 ist schreibgeschützt; es kann nichts "
                                "angefügt werden.")
                     .arg(BaseName(fileName))) {}

ERecordingInUse::ERecordingInUse(const QString &fileName)
    : ERecording(QStringLiteral("In die Aufzeichnung %1 schreibt bereits ein anderes Programm; "
                                "eine Datei nimmt nur eine Aufzeichnung auf.")
                     .arg(BaseName(fileName))) {}

ERecordingWrite::ERecordingWrite(const QString &fileName, const QString &reason, bool diskFull)
    : ERecording(QStringLiteral("In die Aufzeichnung %1 konnte nicht geschrieben werden: %2.")
                     .arg(BaseName(fileName), reason)),
      FDiskFull(diskFull) {}

TRecording::TRecording(const QString &fileName, TMode mode) : FFileName(fileName) {
  const QByteArray path = QFile::encodeName(fileName);
  try {
    if (mode == rmAppend) {
      // A missing file has no identity yet and passes this check. The same file reached through
      // another path or a hard link has the same device and inode and is refused.
      if (const auto identity = FileIdentity(path.constData())) {
        const std::scoped_lock lock(WritersMutex);
        if (Writers.contains(*identity))
          throw ERecordingInUse(fileName);
      }
      // Our own descriptor first: it creates a missing file, tells a write-protected one, and
      // takes the writer's lock before SQLite touches anything.
      FLockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (FLockFd < 0) {
        const int error = errno;
        // Read-only only when the file exists, is readable and is not a folder. A file that cannot
        // be created in a protected folder fails access(F_OK) and gets ERecordingNotOpened with
        // the system's reason.
        if ((error == EACCES || error == EROFS || error == EPERM) &&
            ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), R_OK) == 0 &&
            !QFileInfo(fileName).isDir())
          throw ERecordingReadOnly(fileName);
        throw ERecordingNotOpened(fileName, SystemReason(error));
      }
      // LOCK_NB: a lock held by another process fails at once with EWOULDBLOCK instead of waiting,
      // and becomes ERecordingInUse.
      if (::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
          throw ERecordingInUse(fileName);
        throw ERecordingNotOpened(fileName, SystemReason(error));
      }
      struct stat info {};
      // If fstat fails nothing is registered, and Close then has nothing to erase.
      if (::fstat(FLockFd, &info) == 0) {
        const std::scoped_lock lock(WritersMutex);
        FIdentity = IdentityOf(info);
        Writers.insert(*FIdentity);
      }
      // The journal lives beside the file: without it every append would fail.
      if (!QFileInfo(QFileInfo(fileName).absolutePath()).isWritable())
        throw ERecordingNotOpened(fileName, QStringLiteral("Im Ordner der Datei kann das Protokoll "
                                                           "(WAL) nicht angelegt werden"));
      OpenDatabase(SQLITE_OPEN_READWRITE);
      // SQLite may open the connection read-only although READWRITE was asked for; this reports
      // it.
      if (sqlite3_db_readonly(FDb, "main") == 1)
        throw ERecordingReadOnly(fileName);
      CheckOrCreateSchema(true);
      FInsert = Prepare("INSERT INTO measurement (time_ms, utc_offset_s, temperature, light, "
                        "noise, voltage, resistance, switch_open, battery, port) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    } else {
      if (QFileInfo(fileName).isDir())
        throw ERecordingNotOpened(fileName, SystemReason(EISDIR));
      try {
        OpenDatabase(SQLITE_OPEN_READONLY);
        CheckOrCreateSchema(false);
      } catch (const ERecording &) {
        // A recording on read-only media (a copy on a DVD, a backup mounted read-only) or in a
        // folder we may not write: SQLite cannot make the shared-memory file a WAL database needs
        // even for reading. Nobody can write there either, so the file is read as unchanging.
        const int code = FDb == nullptr ? SQLITE_OK : sqlite3_extended_errcode(FDb) & 0xff;
        // The fallback is taken only for a cannot-open or read-only failure in a folder that is
        // not writable; every other failure goes out unchanged.
        if ((code != SQLITE_CANTOPEN && code != SQLITE_READONLY) ||
            QFileInfo(QFileInfo(fileName).absolutePath()).isWritable())
          throw;
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        // fromLocalFile percent-encodes the absolute path, so names with blanks or "?" survive in
        // the URI. immutable=1 lets SQLite read without locks or shared memory.
        const QByteArray uri =
            QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()).toEncoded() +
            "?immutable=1";
        OpenDatabase(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, uri);
        CheckOrCreateSchema(false);
      }
    }
  } catch (...) {
    // A constructor that throws runs no destructor, so Close releases the lock, the registration
    // and the handles here.
    Close();
    throw;
  }
}

TRecording::~TRecording() { Close(); }

// Every member is reset after its release, so a second call finds nothing left. The statement goes
// before its connection, and the lock descriptor only after the connection, so the final
// checkpoint runs while the writer's lock is still held.
void TRecording::Close() {
  sqlite3_finalize(FInsert);
  FInsert = nullptr;
  // The last connection to close checkpoints the journal into the file and removes it.
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  if (FLockFd >= 0)
    ::close(FLockFd);
  FLockFd = -1;
  if (FIdentity) {
    const std::scoped_lock lock(WritersMutex);
    Writers.erase(*FIdentity);
  }
  FIdentity.reset();
}

void TRecording::OpenDatabase(int flags, const QByteArray &uri) {
  // An empty uri opens the plain file name; a given uri needs SQLITE_OPEN_URI among the flags.
  const int result =
      sqlite3_open_v2(uri.isEmpty() ? QFile::encodeName(FFileName).constData() : uri.constData(),
                      &FDb, flags, nullptr);
  if (result != SQLITE_OK) {
    // The system's errno, when SQLite recorded one, names the cause better than SQLite's generic
    // text.
    const int error = sqlite3_system_errno(FDb);
    throw ERecordingNotOpened(FFileName, error != 0 ? SystemReason(error)
                                                    : QString::fromUtf8(sqlite3_errstr(result)));
  }
  // From here on codes are extended, which is why the checks elsewhere mask them with 0xff.
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, BusyTimeoutMs);
}

// Decides by three numbers, and all three being zero means a new, empty file. Otherwise a foreign
// application id is invalid, a version above SchemaVersion is newer and version 0 is invalid; read
// mode also refuses an empty file. Example: another program's database with id 0 and tables is
// invalid, ours at version 2 is newer.
void TRecording::CheckOrCreateSchema(bool mayCreate) {
  // Each query is the first read of the file: a file that is no database fails here.
  const auto integer = [this](const char *sql) {
    TStatement statement;
    const int prepared = sqlite3_prepare_v2(FDb, sql, -1, &statement.Handle, nullptr);
    if (prepared == SQLITE_NOTADB || (prepared & 0xff) == SQLITE_CORRUPT)
      throw ERecordingInvalid(FFileName);
    if (prepared != SQLITE_OK)
      RaiseReadFailure();
    const int step = sqlite3_step(statement.Handle);
    if (step == SQLITE_NOTADB || (step & 0xff) == SQLITE_CORRUPT)
      throw ERecordingInvalid(FFileName);
    if (step != SQLITE_ROW)
      RaiseReadFailure();
    return sqlite3_column_int64(statement.Handle, 0);
  };
  const std::int64_t applicationId = integer("PRAGMA application_id");
  const std::int64_t version = integer("PRAGMA user_version");
  const std::int64_t objects = integer("SELECT count(*) FROM sqlite_schema");
  const bool empty = applicationId == 0 && version == 0 && objects == 0;
  if (!empty && applicationId != ApplicationId)
    throw ERecordingInvalid(FFileName);
  if (version > SchemaVersion)
    throw ERecordingNewer(FFileName);
  if (!empty && version < 1)
    throw ERecordingInvalid(FFileName);
  if (!mayCreate) {
    if (empty)
      throw ERecordingInvalid(FFileName);
    return;
  }
  // WAL: a crash loses at most the transaction under way, and readers (klimoctl history) read
  // while we append. NORMAL syncs at checkpoints only: a power cut may cost the last polls, never
  // the file.
  {
    TStatement statement;
    if (sqlite3_prepare_v2(FDb, "PRAGMA journal_mode = WAL", -1, &statement.Handle, nullptr) !=
            SQLITE_OK ||
        sqlite3_step(statement.Handle) != SQLITE_ROW)
      RaiseReadFailure();
    const auto *mode =
        reinterpret_cast<const char *>(sqlite3_column_text(statement.Handle, 0)); // NOLINT
    if (mode == nullptr || std::strcmp(mode, "wal") != 0)
      throw ERecordingNotOpened(FFileName,
                                QStringLiteral("Das Protokoll (WAL) kann nicht angelegt werden"));
  }
  Execute("PRAGMA synchronous = NORMAL");
  if (empty) {
    Execute("BEGIN IMMEDIATE");
    try {
      Execute(CreateSchema);
      Execute("COMMIT");
    } catch (...) {
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void TRecording::Execute(const char *sql) {
  // sqlite3_exec runs every statement of the text, as CreateSchema needs; the first failure stops
  // it.
  if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    RaiseReadFailure();
}

sqlite3_stmt *TRecording::Prepare(const char *sql) {
  sqlite3_stmt *statement = nullptr;
  // A failed prepare may still leave a statement, which is finalized here; on success the caller
  // owns the statement.
  if (sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    RaiseReadFailure();
  }
  return statement;
}

// Never returns. Busy or locked after the busy timeout means another user holds the file; every
// other failure carries the system's reason or SQLite's message.
void TRecording::RaiseReadFailure() {
  const int error = sqlite3_system_errno(FDb);
  const int code = sqlite3_extended_errcode(FDb);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
    throw ERecordingInUse(FFileName);
  if ((code & 0xff) == SQLITE_READONLY)
    throw ERecordingReadOnly(FFileName);
  throw ERecordingNotOpened(FFileName, error != 0 ? SystemReason(error)
                                                  : QString::fromUtf8(sqlite3_errmsg(FDb)));
}

// All rows go in one transaction. If the third of five inserts fails with SQLITE_FULL, the
// rollback leaves none of the five in the file, and ERecordingWrite carries diskFull true. An
// empty span starts no transaction.
void TRecording::Append(std::span<const TRecordedMeasurement> rows) {
  const auto fail = [this](int code) {
    const int error = sqlite3_system_errno(FDb);
    // A quota error counts as a full disk and is reported with the ENOSPC text.
    const bool full = (code & 0xff) == SQLITE_FULL || error == ENOSPC || error == EDQUOT;
    // Reset so that the next Append can bind the insert again; the rollback runs only while a
    // transaction is open.
    sqlite3_reset(FInsert);
    if (!sqlite3_get_autocommit(FDb))
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    throw ERecordingWrite(FFileName,
                          full         ? SystemReason(ENOSPC)
                          : error != 0 ? SystemReason(error)
                                       : QString::fromUtf8(sqlite3_errstr(code)),
                          full);
  };
  if (rows.empty())
    return;
  // IMMEDIATE takes the write lock at the start, so a busy file fails here, before any row is
  // bound.
  if (const int begun = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      begun != SQLITE_OK)
    fail(sqlite3_extended_errcode(FDb));
  for (const TRecordedMeasurement &row : rows) {
    const TMeasurement &m = row.Measurement;
    sqlite3_bind_int64(FInsert, 1, row.UtcMSecs);
    sqlite3_bind_int(FInsert, 2, row.UtcOffsetSecs);
    sqlite3_bind_double(FInsert, 3, m.Temperature);
    sqlite3_bind_double(FInsert, 4, m.LightExposure);
    sqlite3_bind_double(FInsert, 5, m.NoiseExposure);
    sqlite3_bind_double(FInsert, 6, m.Voltage);
    // An open circuit has no resistance: NULL, which SQL's averages leave out as they should.
    if (m.Resistance < 0)
      sqlite3_bind_null(FInsert, 7);
    else
      sqlite3_bind_double(FInsert, 7, m.Resistance);
    sqlite3_bind_int(FInsert, 8, m.SwitchOpen ? 1 : 0);
    sqlite3_bind_double(FInsert, 9, row.BatteryVoltage);
    // The bytes outlive the step; SQLITE_TRANSIENT makes SQLite copy them anyway.
    const QByteArray portName = row.PortName.toUtf8();
    sqlite3_bind_text(FInsert, 10, portName.constData(), static_cast<int>(portName.size()),
                      SQLITE_TRANSIENT);
    if (const int stepped = sqlite3_step(FInsert); stepped != SQLITE_DONE)
      fail(stepped);
    sqlite3_reset(FInsert);
  }
  if (const int committed = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
      committed != SQLITE_OK)
    fail(sqlite3_extended_errcode(FDb));
}

// Time is rebuilt from the UTC milliseconds alone; the stored offset is only carried along in
// UtcOffsetSecs.
TRecordedMeasurement TRecording::RowOf(sqlite3_stmt *statement) const {
  TRecordedMeasurement row;
  row.UtcMSecs = sqlite3_column_int64(statement, 0);
  row.UtcOffsetSecs = sqlite3_column_int(statement, 1);
  TMeasurement &m = row.Measurement;
  m.Time = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(row.UtcMSecs));
  m.Temperature = sqlite3_column_double(statement, 2);
  m.LightExposure = sqlite3_column_double(statement, 3);
  m.NoiseExposure = sqlite3_column_double(statement, 4);
  m.Voltage = sqlite3_column_double(statement, 5);
  // NULL reads back as -1, the marker Append turns into NULL; a stored negative value reads as 0.
  m.Resistance = sqlite3_column_type(statement, 6) == SQLITE_NULL
                     ? -1
                     : std::max(0.0, sqlite3_column_double(statement, 6));
  m.SwitchOpen = sqlite3_column_int(statement, 7) != 0;
  row.BatteryVoltage = sqlite3_column_double(statement, 8);
  // Text from a file: bounded, and shown with its control characters visible.
  constexpr int MaxPortNameBytes = 256;
  const auto *portName = reinterpret_cast<const char *>(sqlite3_column_text(statement, 9));
  // At most 256 bytes are decoded; a NULL text reads as empty.
  const int portNameBytes = std::min(sqlite3_column_bytes(statement, 9), MaxPortNameBytes);
  row.PortName =
      VisibleControlCharacters(QString::fromUtf8(portName ? portName : "", portNameBytes));
  return row;
}

// Takes the newest count rows, by time and then by insertion order, and the reversal returns them
// oldest first: rows at times 1, 2, 3 and 4 with count 3 arrive as 4, 3, 2 and leave as 2, 3, 4. A
// count of zero or less gives an empty list without a query.
std::vector<TRecordedMeasurement> TRecording::Last(int count) {
  std::vector<TRecordedMeasurement> rows;
  if (count <= 0)
    return rows;
  TStatement statement;
  statement.Handle = Prepare(QByteArray("SELECT ")
                                 .append(Columns)
                                 .append(" FROM measurement ORDER BY time_ms DESC, id "
                                         "DESC LIMIT ?")
                                 .constData());
  sqlite3_bind_int(statement.Handle, 1, count);
  rows.reserve(static_cast<std::size_t>(count));
  int step = 0;
  while ((step = sqlite3_step(statement.Handle)) == SQLITE_ROW)
    rows.push_back(RowOf(statement.Handle));
  if (step != SQLITE_DONE)
    RaiseReadFailure();
  std::reverse(rows.begin(), rows.end());
  return rows;
}

void TRecording::ForEach(std::optional<std::int64_t> fromUtcMSecs,
                         std::optional<std::int64_t> toUtcMSecs,
                         const std::function<void(const TRecordedMeasurement &)> &visit) {
  TStatement statement;
  statement.Handle = Prepare(QByteArray("SELECT ")
                                 .append(Columns)
                                 .append(" FROM measurement WHERE time_ms >= ? AND time_ms < ? "
                                         "ORDER BY time_ms, id")
                                 .constData());
  // A half-open range: from is included, to is not; a missing bound becomes the smallest or
  // largest 64-bit value.
  sqlite3_bind_int64(statement.Handle, 1, fromUtcMSecs.value_or(INT64_MIN));
  sqlite3_bind_int64(statement.Handle, 2, toUtcMSecs.value_or(INT64_MAX));
  int step = 0;
  // visit runs while the statement is still stepping, oldest row first; an exception from it still
  // finalizes the statement through TStatement.
  while ((step = sqlite3_step(statement.Handle)) == SQLITE_ROW)
    visit(RowOf(statement.Handle));
  if (step != SQLITE_DONE)
    RaiseReadFailure();
}

std::int64_t TRecording::Count() {
  TStatement statement;
  statement.Handle = Prepare("SELECT count(*) FROM measurement");
  if (sqlite3_step(statement.Handle) != SQLITE_ROW)
    RaiseReadFailure();
  return sqlite3_column_int64(statement.Handle, 0);
}
