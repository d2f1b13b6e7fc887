#include "BoundedChild.h"
#include "PtyPorts.h"
#include "device/PosixSerialPlatform.h"
#include "device/Serial.h"
#include "device/SerialDeviceProbe.h"
#include "device_testing/SealedSerialPlatform.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

// The UUCP lock folder is writable by every user: whatever lies there may have been put there to
// freeze or flood the program. These tests put such things in a lock folder of their own.
namespace {

std::string HdbLockOf(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

void Write(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string Read(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// 0: names no one; 1: names this test's process (the child's parent); 2: anyone else.
int OwnerSeenByAChild(const std::string &lockFile) {
  return RunBounded([&] {
    const std::optional<pid_t> owner = LiveUucpLockOwner(lockFile);
    return !owner ? 0 : *owner == ::getppid() ? 1 : 2;
  });
}

class HostileLockFileTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_EQ(::mkdir(LockFolder.c_str(), 0755), 0);
  }
  std::string Path(const char *name) const { return Dir.filePath(name).toStdString(); }

  QTemporaryDir Dir;
  const std::string LockFolder = Dir.filePath("lock").toStdString();
};

TEST_F(HostileLockFileTest, OnlyASmallRegularFileIsReadAsALock) {
  const std::string live = Path("live-lock");
  Write(live, HdbLockOf(::getpid()));
  const struct {
    const char *Name;
    std::function<void(const std::string &)> Plant;
    int Owner;
  } rows[] = {
      {"a lock file naming this test",
       [](const std::string &p) { Write(p, HdbLockOf(::getpid())); }, 1},
      {"a FIFO", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, 0},
      {"a link to /dev/zero",
       [](const std::string &p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, 0},
      {"a link to a live lock file",
       [&](const std::string &p) { ASSERT_EQ(::symlink(live.c_str(), p.c_str()), 0); }, 0},
      {"a huge sparse file that starts like a lock",
       [](const std::string &p) {
         Write(p, HdbLockOf(::getpid()));
         ASSERT_EQ(::truncate(p.c_str(), off_t{1} << 30), 0);
       },
       0},
      {"more than any lock file holds",
       [](const std::string &p) { Write(p, HdbLockOf(::getpid()) + std::string(60, ' ')); }, 0},
      {"a folder", [](const std::string &p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, 0},
  };
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string lockFile = LockFolder + "/LCK..ttyUSB" + std::to_string(number++);
    row.Plant(lockFile);
    EXPECT_EQ(OwnerSeenByAChild(lockFile), row.Owner);
  }
}

// The free-port scan (klimoctl ports, the window's port monitor) and the open at connect both
// read the lock files of the port: a FIFO and a link to /dev/zero under its two names hold up
// neither, and name no holder.
TEST_F(HostileLockFileTest, TheScanAndTheOpenGetPastAFifoAndALinkToDevZero) {
  TPtyPorts ports;
  ports.Add(1);
  TSerialSystemPaths paths;
  paths.LockDirectory = LockFolder;
  const std::string directory = ports.EntryPath(1).substr(0, ports.EntryPath(1).rfind('/'));
  TPortsDirectoryPlatform platform(directory, std::make_shared<TPosixSerialPlatform>(paths, true));
  struct stat status {};
  ASSERT_EQ(::stat(ports.SlavePath(1).c_str(), &status), 0);
  const std::vector<std::string> names = UucpLockNames(ports.SlavePath(1), status.st_rdev);
  const std::string fifo = LockFolder + "/" + names[0];
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (LockFolder + "/" + names[1]).c_str()), 0);

  EXPECT_EQ(RunBounded([&] {
              if (FindFreeComPorts(platform, 1, 1).size() != 1)
                return 1;
              const TSerialOpenResult opened = platform.Open(ports.EntryPath(1));
              if (opened.Handle == TSerialPlatform::InvalidHandle)
                return 2;
              return platform.Close(opened.Handle) == 0 ? 0 : 3;
            }),
            0);
  ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "another's entry is left alone";
}

// Our own lock file goes under the port's name. A link planted there is never written through:
// neither the file it points at nor a file of the name it gives comes into being or changes.
TEST_F(HostileLockFileTest, APlantedLinkAtOurLockNameIsNeverWrittenThrough) {
  const std::string victim = Path("victim");
  Write(victim, "unberührt");
  const std::string unborn = Path("unborn");
  const struct {
    const char *Name;
    std::string Target; // empty: a FIFO instead of a link
  } rows[] = {
      {"a link to a file", victim},
      {"a link to nothing yet", unborn},
      {"a FIFO", ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    QDir(QString::fromStdString(LockFolder)).removeRecursively();
    ASSERT_EQ(::mkdir(LockFolder.c_str(), 0755), 0);
    const std::string name = "LCK..ttyUSB0";
    const std::string planted = LockFolder + "/" + name;
    if (row.Target.empty())
      ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
    else
      ASSERT_EQ(::symlink(row.Target.c_str(), planted.c_str()), 0);

    // 0: the lock folder is given up on, as when it is not writable; the open then decides.
    EXPECT_EQ(RunBounded([&] {
                TUucpLock lock;
                const int result = lock.Acquire(LockFolder, name);
                return result == 0 && lock.Path().empty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(Read(victim), "unberührt");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(unborn)));
    const QDir folder(QString::fromStdString(LockFolder));
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 1)
        << "only the planted entry: no temporary file stays behind";
  }
}

} // namespace
