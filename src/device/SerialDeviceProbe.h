#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Where Linux tells, without opening a device, whether it exists and who holds it. Tests point
// these at folders of their own.
struct TSerialSystemPaths {
  // One entry "major:minor" per registered character device (sysfs).
  std::string SysDevChar = "/sys/dev/char";
  // Every file lock of the system (flock, POSIX and open-file-description locks).
  std::string ProcLocks = "/proc/locks";
  // The UUCP lock files ("LCK..ttyUSB0" holding the owner's process id).
  std::string LockDirectory = "/run/lock";
};

// The slave end of a pseudo-terminal: it has no sysfs entry and lives as long as its master.
bool IsPseudoTerminal(dev_t device);

// Whether the character device is a tty with hardware behind it: a sysfs entry of the tty class
// whose UART type, where it has one, is known (a legacy ttyS slot without a UART reads 0).
// Where sysfs is not mounted at all, nothing can be told and the device counts as there.
bool TtyHasHardware(const std::string &sysDevChar, dev_t device);

// Whether a process holds a lock on the file (device, inode), as /proc/locks lists it. Waiters
// ("->") hold nothing.
bool FileIsLocked(const std::string &procLocks, dev_t fileSystem, ino_t inode);

// The names a UUCP lock file of the device may have: "LCK.." + the name below /dev ("/" as "_"),
// then the lockdev form "LCK.MMM.mmm" of its device numbers. The first is the one we create.
std::vector<std::string> UucpLockNames(const std::string &canonicalPath, dev_t device);

// The process id a lock file names, when it names a process that is alive. Only a regular file of
// at most 64 bytes is read, opened without following a link and without waiting: the lock
// folder is open to every user, and a FIFO, a link to /dev/zero or a huge file there names no
// one.
std::optional<pid_t> LiveUucpLockOwner(const std::string &lockFile);

// Whether any live lock file in the directory names the device.
bool UucpLocked(const std::string &lockDirectory, const std::string &canonicalPath, dev_t device);

// Our own UUCP lock file, so that programs that look for one (terminal programs, modem tools)
// see the port taken while we hold it.
class TUucpLock {
public:
  TUucpLock() = default;
  TUucpLock(TUucpLock &&other) noexcept;
  TUucpLock &operator=(TUucpLock &&other) noexcept;
  TUucpLock(const TUucpLock &) = delete;
  TUucpLock &operator=(const TUucpLock &) = delete;
  ~TUucpLock();

  // Creates directory/name with our process id, written to a new file of a name of its own and
  // then linked into place, so that no planted link can make us write elsewhere. Something at
  // that name that cannot be a lock file (a FIFO, a link, more than 64 bytes) names no holder:
  // it is left alone and we go on without a lock file. EBUSY when a live process holds it (a stale
  // file of a dead process is replaced); 0 otherwise, also when the directory is missing or not
  // writable for us: the lock is a courtesy to others, the exclusive open decides.
  int Acquire(const std::string &directory, const std::string &name);
  // Removes the file when it still names us.
  void Release();
  const std::string &Path() const { return FPath; }

private:
  std::string FPath;
};
