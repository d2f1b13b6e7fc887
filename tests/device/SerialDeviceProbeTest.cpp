/*
 * Tests how TPosixSerialPlatform decides whether a serial device is missing, free or taken, and
 * how UUCP lock files are named, written and released. The fixture points the platform's sysfs
 * character-device folder, its /proc/locks file and its lock folder at paths inside a temporary
 * directory. It then builds entries there around /dev/null, so that each table row controls
 * exactly what the probe sees. Later tests use TPtyPorts pseudo-terminals to check the probe and
 * the open together: holders with flock, our own exclusive open, dangling entries and lock files
 * that name other live processes.
 */
#include "device/SerialDeviceProbe.h"

#include "PtyPorts.h"
#include "device/PosixSerialPlatform.h"
#include "device/Serial.h"
#include "device_testing/SealedSerialPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process id that named a process a moment ago and names none now.
pid_t EndedProcess() {
  // The child exits at once and waitpid reaps it, so the returned id no longer names a running
  // process or a zombie. It serves as the owner of a stale lock.
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string HdbLock(pid_t pid) {
  char text[16];
  // Writes the pid right-aligned in ten characters followed by a newline, 11 bytes in all, which
  // fit the 16-byte buffer.
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// The probe over a system tree of the test's own. The device is /dev/null, a character device
// every machine has and that no test can disturb; the tree decides what it is.
class SerialDeviceProbeTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Paths.SysDevChar = Dir.filePath("sys-dev-char").toStdString();
    Paths.ProcLocks = Dir.filePath("locks").toStdString();
    Paths.LockDirectory = Dir.filePath("lock").toStdString();
    ASSERT_EQ(::mkdir(Paths.SysDevChar.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Paths.LockDirectory.c_str(), 0755), 0);
    // The device's numbers are read once. Describe names the sysfs entry by st_rdev, and LockLine
    // names the node by st_dev and st_ino.
    ASSERT_EQ(::stat(Device, &Status), 0);
    // An empty locks file means no locks. The tests overwrite it row by row.
    WriteFile(Paths.ProcLocks, "");
  }

  // The sysfs entry of the device: its class and, when given, its UART type.
  void Describe(const char *subsystem, const char *type = nullptr) {
    // The entry is named major:minor in decimal; device numbers 4 and 64, for example, give the
    // entry "4:64".
    const std::string entry = Paths.SysDevChar + "/" + std::to_string(major(Status.st_rdev)) + ":" +
                              std::to_string(minor(Status.st_rdev));
    ASSERT_EQ(::mkdir(entry.c_str(), 0755), 0);
    // The link target does not exist inside the temporary tree, so only the link's own text
    // carries the class name.
    ASSERT_EQ(::symlink((std::string("../../../class/") + subsystem).c_str(),
                        (entry + "/subsystem").c_str()),
              0);
    if (type)
      WriteFile(entry + "/type", type);
  }
  // A /proc/locks line for the device's node, "->" for a waiter.
  std::string LockLine(const char *prefix = "") const {
    char line[128];
    // Major and minor are written in two-digit hex and the inode in decimal. The prefix goes
    // before the lock type, so "-> " turns the line into a waiter, which must not count as a
    // holder.
    std::snprintf(line, sizeof line, "1: %sFLOCK  ADVISORY  WRITE 4242 %02x:%02x:%lu 0 EOF\n",
                  prefix, major(Status.st_dev), minor(Status.st_dev),
                  static_cast<unsigned long>(Status.st_ino));
    return line;
  }
  TSerialDeviceState Probe() { return TPosixSerialPlatform(Paths).ProbeDevice(Device); }

  static constexpr const char *Device = "/dev/null";
  QTemporaryDir Dir;
  TSerialSystemPaths Paths;
  struct stat Status {};
};

TEST_F(SerialDeviceProbeTest, ATtyExistsByItsSysfsEntryAndAUartSlotNeedsAUart) {
  const struct {
    const char *Name;
    const char *Subsystem; // nullptr: no sysfs entry
    const char *Type;
    TSerialDeviceState State;
  } rows[] = {
      {"no entry", nullptr, nullptr, dsMissing},
      {"a tty without a UART type (USB adapter)", "tty", nullptr, dsFree},
      {"a UART slot without a UART", "tty", "0\n", dsMissing},
      {"a 16550A", "tty", "4\n", dsFree},
      {"no tty at all", "mem", nullptr, dsMissing},
  };
  // Each row rebuilds the sysfs folder from scratch, so no entry from an earlier row remains.
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    QDir(QString::fromStdString(Paths.SysDevChar)).removeRecursively();
    ASSERT_EQ(::mkdir(Paths.SysDevChar.c_str(), 0755), 0);
    if (row.Subsystem)
      Describe(row.Subsystem, row.Type);
    EXPECT_EQ(Probe(), row.State);
  }
}

TEST_F(SerialDeviceProbeTest, WithoutSysfsTheNodeDecides) {
  // Pointing at a folder that does not exist removes sysfs. /dev/null then counts as free because
  // it is a character device, while a path with nothing behind it and a regular file both count as
  // missing.
  Paths.SysDevChar = Dir.filePath("no-sysfs").toStdString();
  EXPECT_EQ(Probe(), dsFree);
  EXPECT_EQ(TPosixSerialPlatform(Paths).ProbeDevice(Dir.filePath("nothing").toStdString()),
            dsMissing);
  WriteFile(Dir.filePath("plain").toStdString(), "x");
  EXPECT_EQ(TPosixSerialPlatform(Paths).ProbeDevice(Dir.filePath("plain").toStdString()), dsMissing)
      << "a plain file is no device";
}

// The lock file names belong to /dev/null: LCK..null by its name and LCK.001.003 by its numbers.
// The parent process stands in for another live owner, and unreadable content counts as no lock.
TEST_F(SerialDeviceProbeTest, ALockOnTheDeviceOrALiveLockFileMeansTaken) {
  Describe("tty");
  const struct {
    const char *Name;
    std::string Locks;
    const char *LockFile; // nullptr: none
    std::string Content;
    TSerialDeviceState State;
  } rows[] = {
      {"nothing", "", nullptr, "", dsFree},
      {"an flock", LockLine(), nullptr, "", dsTaken},
      {"only a waiter", LockLine("-> "), nullptr, "", dsFree},
      {"another file's lock", "1: POSIX  ADVISORY  WRITE 1 fe:00:1 0 EOF\n", nullptr, "", dsFree},
      {"a live UUCP lock", "", "LCK..null", HdbLock(::getpid()), dsTaken},
      {"a stale UUCP lock", "", "LCK..null", HdbLock(EndedProcess()), dsFree},
      {"a lockdev lock", "", "LCK.001.003", HdbLock(::getppid()), dsTaken},
      {"an unreadable lock", "", "LCK..null", "kaputt", dsFree},
  };
  // Each row replaces the locks file and empties the lock folder, so only that row's lock is
  // present.
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    WriteFile(Paths.ProcLocks, row.Locks);
    QDir(QString::fromStdString(Paths.LockDirectory)).removeRecursively();
    ASSERT_EQ(::mkdir(Paths.LockDirectory.c_str(), 0755), 0);
    if (row.LockFile)
      WriteFile(Paths.LockDirectory + "/" + row.LockFile, row.Content);
    EXPECT_EQ(Probe(), row.State);
  }
}

// /proc/locks writes major and minor in hex, the inode in decimal. The rows' numbers read
// differently in decimal, so a parser that took them for decimal numbers fails here, whatever
// the machine's own devices are numbered.
TEST_F(SerialDeviceProbeTest, ProcLocksNumbersTheFileSystemInHex) {
  // For example, "00:10:1234" read as hex is minor 16, so it matches makedev(0, 16) but not
  // makedev(0, 10). The inode field is decimal, so "10" is not inode 16.
  const struct {
    const char *Field;
    dev_t FileSystem;
    ino_t Inode;
    bool Locked;
  } rows[] = {
      {"00:1a:1234", makedev(0, 0x1a), 1234, true}, {"00:10:1234", makedev(0, 16), 1234, true},
      {"00:10:1234", makedev(0, 10), 1234, false},  {"fd:03:1234", makedev(253, 3), 1234, true},
      {"10:03:1234", makedev(10, 3), 1234, false},  {"00:10:10", makedev(0, 16), 16, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Field);
    WriteFile(Paths.ProcLocks,
              std::string("1: FLOCK  ADVISORY  WRITE 4242 ") + row.Field + " 0 EOF\n");
    // Calls the /proc/locks parser directly on the file system and inode numbers, bypassing the
    // probe.
    EXPECT_EQ(FileIsLocked(Paths.ProcLocks, row.FileSystem, row.Inode), row.Locked);
  }
}

// Acquire returns 0 or an errno value. A second TUucpLock on the same name gets EBUSY while the
// first one holds it.
TEST_F(SerialDeviceProbeTest, OurLockFileNamesUsAndGoesWithTheRelease) {
  const std::string path = Paths.LockDirectory + "/LCK..ttyUSB0";
  TUucpLock lock;
  ASSERT_EQ(lock.Acquire(Paths.LockDirectory, "LCK..ttyUSB0"), 0);
  std::ifstream file(path);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file holds this process's pid in the same form that HdbLock writes.
  EXPECT_EQ(content, HdbLock(::getpid()));
  EXPECT_EQ(TUucpLock().Acquire(Paths.LockDirectory, "LCK..ttyUSB0"), EBUSY);

  lock.Release();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  // Release removes the lock file and leaves the folder empty, so no file used while writing it
  // stays behind.
  EXPECT_EQ(QDir(QString::fromStdString(Paths.LockDirectory)).entryList(QDir::Files).size(), 0)
      << "no temporary file stays behind";

  // A lock naming an ended process is stale: Acquire replaces it, and afterwards the file names a
  // live owner.
  WriteFile(path, HdbLock(EndedProcess()));
  EXPECT_EQ(lock.Acquire(Paths.LockDirectory, "LCK..ttyUSB0"), 0) << "a stale lock is replaced";
  EXPECT_TRUE(LiveUucpLockOwner(path).has_value());

  // A missing lock folder is not an error. Acquire returns 0 and records an empty path.
  TUucpLock nowhere;
  EXPECT_EQ(nowhere.Acquire(Dir.filePath("missing").toStdString(), "LCK..ttyUSB0"), 0)
      << "without a lock folder the exclusive open alone decides";
  EXPECT_TRUE(nowhere.Path().empty());
}

TEST(UucpLockNamesTest, NameTheDeviceBelowDevAndByItsNumbers) {
  // The name form drops /dev/ and turns any further slash into an underscore. The number form
  // writes major and minor with three digits each, so 188:0 gives LCK.188.000.
  EXPECT_EQ(UucpLockNames("/dev/ttyUSB0", makedev(188, 0)),
            (std::vector<std::string>{"LCK..ttyUSB0", "LCK.188.000"}));
  EXPECT_EQ(UucpLockNames("/dev/pts/7", makedev(136, 7)),
            (std::vector<std::string>{"LCK..pts_7", "LCK.136.007"}));
}

// Pseudo-terminals have no sysfs entry: their node is there as long as their master is, and a
// holder shows by its lock. Our own exclusive open shows the same way to others.
TEST(PseudoTerminalProbeTest, ThereWhileTheMasterLivesAndTakenWhileHeld) {
  // Every probe goes through the COM1 symlink. The holder's flock on the slave makes the port
  // taken, and the port is free again once the holder goes out of scope.
  TPtyPorts ports;
  ports.Add(1);
  ports.Add(2);
  TSerialPlatform &platform = *ports.Platform();
  const std::string entry = ports.EntryPath(1);
  EXPECT_EQ(platform.ProbeDevice(entry), dsFree);
  {
    const TPortHolder holder(ports.SlavePath(1));
    EXPECT_EQ(platform.ProbeDevice(entry), dsTaken);
  }
  EXPECT_EQ(platform.ProbeDevice(entry), dsFree);

  // Our own open shows as taken both through the ports directory and to a plain
  // TPosixSerialPlatform probing the slave path directly.
  TComPort port(ports.Platform());
  port.Open();
  EXPECT_EQ(platform.ProbeDevice(entry), dsTaken) << "our own hold is visible";
  EXPECT_EQ(TPosixSerialPlatform().ProbeDevice(ports.SlavePath(1)), dsTaken);
  port.Close();
  EXPECT_EQ(platform.ProbeDevice(entry), dsFree);

  ports.Remove(2);
  // Remove closes the master of COM2. The entry is then replaced by a link to a pts path that is
  // not present, so the probe meets a dangling entry.
  ASSERT_EQ(::symlink("/dev/pts/999999", ports.EntryPath(2).c_str()), 0);
  EXPECT_EQ(platform.ProbeDevice(ports.EntryPath(2)), dsMissing) << "a dangling entry";
}

// With a lock folder of the test's own, pseudo-terminals get lock files too: the open writes one
// and refuses a device whose lock file names a live process.
TEST(PosixLockFileTest, TheOpenWritesItsLockFileAndRespectsOthers) {
  TPtyPorts ports;
  ports.Add(1);
  QTemporaryDir lockDir;
  ASSERT_TRUE(lockDir.isValid());
  TSerialSystemPaths paths;
  paths.LockDirectory = lockDir.path().toStdString();
  auto posix = std::make_shared<TPosixSerialPlatform>(paths, true);
  // The directory part of EntryPath, which is everything before the last slash.
  const std::string directory = ports.EntryPath(1).substr(0, ports.EntryPath(1).rfind('/'));
  // The ports-directory platform resolves COM entries and passes the work to the POSIX platform,
  // which has the test's own lock folder.
  TPortsDirectoryPlatform platform(directory, posix);
  struct stat status {};
  ASSERT_EQ(::stat(ports.SlavePath(1).c_str(), &status), 0);
  const std::string lockFile =
      paths.LockDirectory + "/" + UucpLockNames(ports.SlavePath(1), status.st_rdev).front();

  const TSerialOpenResult opened = platform.Open(ports.EntryPath(1));
  ASSERT_NE(opened.Handle, TSerialPlatform::InvalidHandle) << opened.Error;
  EXPECT_EQ(LiveUucpLockOwner(lockFile), ::getpid());
  EXPECT_EQ(platform.Close(opened.Handle), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(lockFile)));

  // The parent is alive and is not this process, so its lock file counts as another owner. The
  // probe reports taken, the open fails with EBUSY, and the file is left in place.
  WriteFile(lockFile, HdbLock(::getppid()));
  EXPECT_EQ(platform.ProbeDevice(ports.EntryPath(1)), dsTaken);
  EXPECT_EQ(platform.Open(ports.EntryPath(1)).Error, EBUSY);
  EXPECT_EQ(LiveUucpLockOwner(lockFile), ::getppid()) << "another's lock file stays";
}

} // namespace
