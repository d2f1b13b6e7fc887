#include "device/SerialDeviceProbe.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// Unix98 pseudo-terminal slaves use the majors 136 to 143.
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

// A UUCP lock file holds eleven bytes ("%10d\n") or four (the binary form); a sysfs attribute we
// read is a short word. Anything longer is not what we are looking for.
constexpr std::size_t MaxSmallFileSize = 64;

// Lock files live in a folder every user may write to, so whatever sits there may have been put
// there to harm us: a FIFO would block a plain open for ever, a link to /dev/zero or a huge
// sparse file would have us read without end. Only a regular file of at most limit bytes is
// read, without following a link and without waiting.
std::optional<std::string> ReadSmallFile(const std::string &path) {
  constexpr std::size_t limit = MaxSmallFileSize;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return std::nullopt;
  std::optional<std::string> content;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    // One byte more than allowed tells a file that is too long from one that fits exactly; the
    // size from fstat is not trusted (sysfs reports a page for every file).
    std::string buffer(limit + 1, '\0');
    std::size_t length = 0;
    while (length < buffer.size()) {
      const ssize_t received = ::read(descriptor, buffer.data() + length, buffer.size() - length);
      if (received < 0 && errno == EINTR)
        continue;
      if (received <= 0)
        break;
      length += static_cast<std::size_t>(received);
    }
    if (length <= limit) {
      buffer.resize(length);
      content = std::move(buffer);
    }
  }
  ::close(descriptor);
  return content;
}

std::string Trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The HDB form ("%10d\n") or the old binary form (the pid as 4 bytes of the machine's order).
std::optional<pid_t> LockFileOwner(const std::string &lockFile) {
  const std::optional<std::string> content = ReadSmallFile(lockFile);
  if (!content)
    return std::nullopt;
  const std::string text = Trimmed(*content);
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
      text.size() <= 10)
    return static_cast<pid_t>(std::stol(text));
  if (content->size() == sizeof(std::int32_t)) {
    std::int32_t pid = 0;
    content->copy(reinterpret_cast<char *>(&pid), sizeof pid);
    return static_cast<pid_t>(pid);
  }
  return std::nullopt;
}

} // namespace

bool IsPseudoTerminal(dev_t device) {
  return major(device) >= PtySlaveFirstMajor && major(device) <= PtySlaveLastMajor;
}

bool TtyHasHardware(const std::string &sysDevChar, dev_t device) {
  struct stat status {};
  if (::stat(sysDevChar.c_str(), &status) != 0)
    return true;
  const std::string entry =
      sysDevChar + "/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char target[4096];
  const ssize_t length = ::readlink((entry + "/subsystem").c_str(), target, sizeof target - 1);
  if (length <= 0)
    return false;
  const std::string subsystem(target, static_cast<std::size_t>(length));
  if (subsystem.size() < 4 || subsystem.compare(subsystem.size() - 4, 4, "/tty") != 0)
    return false;
  if (const std::optional<std::string> type = ReadSmallFile(entry + "/type"))
    return Trimmed(*type) != "0";
  return true;
}

bool FileIsLocked(const std::string &procLocks, dev_t fileSystem, ino_t inode) {
  std::ifstream locks(procLocks);
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string field;
    fields >> field; // the lock's number, "1:"
    while (fields >> field) {
      if (field == "->")
        break; // a waiter holds nothing
      // The file as "major:minor:inode", major and minor in hex.
      unsigned long fsMajor = 0, fsMinor = 0;
      unsigned long long number = 0;
      char end = 0;
      if (std::count(field.begin(), field.end(), ':') == 2 &&
          std::sscanf(field.c_str(), "%lx:%lx:%llu%c", &fsMajor, &fsMinor, &number, &end) == 3) {
        if (fsMajor == major(fileSystem) && fsMinor == minor(fileSystem) && number == inode)
          return true;
        break;
      }
    }
  }
  return false;
}

std::vector<std::string> UucpLockNames(const std::string &canonicalPath, dev_t device) {
  std::string name = canonicalPath;
  if (name.rfind("/dev/", 0) == 0)
    name.erase(0, 5);
  else if (const auto slash = name.rfind('/'); slash != std::string::npos)
    name.erase(0, slash + 1);
  for (char &c : name)
    if (c == '/')
      c = '_';
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "LCK.%03u.%03u", major(device), minor(device));
  return {"LCK.." + name, numbers};
}

std::optional<pid_t> LiveUucpLockOwner(const std::string &lockFile) {
  const std::optional<pid_t> owner = LockFileOwner(lockFile);
  if (owner && ProcessAlive(*owner))
    return owner;
  return std::nullopt;
}

bool UucpLocked(const std::string &lockDirectory, const std::string &canonicalPath, dev_t device) {
  for (const std::string &name : UucpLockNames(canonicalPath, device)) {
    std::string lockFile = lockDirectory;
    lockFile += '/';
    lockFile += name;
    if (LiveUucpLockOwner(lockFile))
      return true;
  }
  return false;
}

TUucpLock::TUucpLock(TUucpLock &&other) noexcept : FPath(std::move(other.FPath)) {
  other.FPath.clear();
}

TUucpLock &TUucpLock::operator=(TUucpLock &&other) noexcept {
  if (this != &other) {
    Release();
    FPath = std::move(other.FPath);
    other.FPath.clear();
  }
  return *this;
}

TUucpLock::~TUucpLock() { Release(); }

int TUucpLock::Acquire(const std::string &directory, const std::string &name) {
  Release();
  const std::string lock = directory + "/" + name;
  // Written in full under another name and then linked: nobody ever reads a half-written file.
  // The name is made up by mkostemp and created with O_EXCL, so nothing planted in the folder
  // (a link to some other file) can make us write anywhere else.
  std::string temporary = directory + "/LTMP.XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0)
    return 0;
  char content[16];
  const int length = std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(descriptor, content, static_cast<std::size_t>(length)) == length;
  ::fchmod(descriptor, 0644);
  ::close(descriptor);
  int result = 0;
  if (written) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (::link(temporary.c_str(), lock.c_str()) == 0) {
        FPath = lock;
        break;
      }
      if (errno != EEXIST)
        break;
      // Something that cannot be a lock file at all (a FIFO, a link, a huge file) was put there
      // by someone; in a sticky folder we could not even remove it. It names no holder, so we go
      // on without a lock file of ours, as without a writable folder.
      struct stat status {};
      if (::lstat(lock.c_str(), &status) == 0 &&
          (!S_ISREG(status.st_mode) || status.st_size > static_cast<off_t>(MaxSmallFileSize)))
        break;
      // Only a file that names a process that has ended may go; one we cannot read may be
      // another program's, still being written the old way.
      const std::optional<pid_t> owner = LockFileOwner(lock);
      if (!owner || ProcessAlive(*owner)) {
        result = EBUSY;
        break;
      }
      ::unlink(lock.c_str());
    }
  }
  ::unlink(temporary.c_str());
  return result;
}

void TUucpLock::Release() {
  if (FPath.empty())
    return;
  if (LockFileOwner(FPath) == ::getpid())
    ::unlink(FPath.c_str());
  FPath.clear();
}
