#include "device/PosixSerialPlatform.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::array<std::pair<std::uint32_t, speed_t>, 30> BaudRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

bool SpeedOf(std::uint32_t baudRate, speed_t &speed) {
  for (const auto &[rate, code] : BaudRates)
    if (rate == baudRate) {
      speed = code;
      return true;
    }
  return false;
}

// 0 for a speed outside the table (B0, or a custom rate another program left): writing the
// settings back with 0 keeps that speed as it is.
std::uint32_t BaudRateOf(speed_t speed) {
  for (const auto &[rate, code] : BaudRates)
    if (code == speed)
      return rate;
  return 0;
}

std::string CanonicalPath(const std::string &path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A serial driver that has a device node but no hardware behind it (a legacy ttyS slot without a
// UART) opens fine and then fails every line request with EIO. Such a port does not exist.
bool HasHardware(int fd) {
  int lines = 0;
  return ::ioctl(fd, TIOCMGET, &lines) == 0 || errno != EIO;
}

// Another open of the tty asked for exclusive use (a user other than root could not even have
// opened it).
bool IsExclusive(int fd) {
  int exclusive = 0;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// Modem line requests of a device without modem lines (a pseudo-terminal) answer ENOTTY: the
// lines simply do not exist there, which is no failure.
int ChangeModemLines(int fd, int bits, bool on) {
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY)
    return errno;
  return 0;
}

// The DTR or RTS part of the flag word: 0 disabled (line off), 1 enabled (line on), 2 and 3
// handshaking.
std::uint32_t DtrControl(std::uint32_t flags) { return (flags & SerialFlags::DtrControlMask) >> 4; }
std::uint32_t RtsControl(std::uint32_t flags) {
  return (flags & SerialFlags::RtsControlMask) >> 12;
}

// TIOCEXCL keeps other users out but not root; the lock and the look at the exclusive flag keep
// root out too. The lock comes first so that we never touch the flag of a tty that another
// program holds.
int TakeExclusively(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? EBUSY : errno; // locked by someone else: the port is in use
  if (IsExclusive(fd))
    return EBUSY;
  if (::ioctl(fd, TIOCEXCL) != 0)
    return errno; // ENOTTY: not a terminal at all
  if (!HasHardware(fd)) {
    ::ioctl(fd, TIOCNXCL);
    return ENODEV;
  }
  return 0;
}

} // namespace

TPosixSerialPlatform::TPosixSerialPlatform(TSerialSystemPaths paths, bool lockPseudoTerminals,
                                           std::chrono::milliseconds writeTimeLimit)
    : FPaths(std::move(paths)), FLockPseudoTerminals(lockPseudoTerminals),
      FWriteTimeLimit(writeTimeLimit) {}

TSerialDeviceState TPosixSerialPlatform::ProbeDevice(const std::string &devicePath) {
  // stat follows a ports directory's symlink: the entry is there when its target is.
  struct stat status {};
  if (::stat(devicePath.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
    return dsMissing;
  if (!IsPseudoTerminal(status.st_rdev) && !TtyHasHardware(FPaths.SysDevChar, status.st_rdev))
    return dsMissing;
  if (FileIsLocked(FPaths.ProcLocks, status.st_dev, status.st_ino) ||
      UucpLocked(FPaths.LockDirectory, CanonicalPath(devicePath), status.st_rdev))
    return dsTaken;
  return dsFree;
}

TSerialOpenResult TPosixSerialPlatform::Open(const std::string &devicePath) {
  // A live lock file keeps us out before open() would touch the modem lines of a port in use.
  struct stat status {};
  const std::string canonical = CanonicalPath(devicePath);
  if (::stat(devicePath.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
      UucpLocked(FPaths.LockDirectory, canonical, status.st_rdev))
    return {InvalidHandle, EBUSY};
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return {InvalidHandle, errno};
  int error = TakeExclusively(fd);
  // Only a flag we set ourselves is cleared again: one found set is another program's hold.
  const bool exclusiveIsOurs = error == 0;
  TUucpLock lockFile;
  if (error == 0 && ::fstat(fd, &status) == 0 &&
      (FLockPseudoTerminals || !IsPseudoTerminal(status.st_rdev)))
    error = lockFile.Acquire(FPaths.LockDirectory,
                             UucpLockNames(CanonicalPath(devicePath), status.st_rdev).front());
  if (error != 0) {
    if (exclusiveIsOurs)
      ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return {InvalidHandle, error};
  }
  std::lock_guard lock(FMutex);
  FHandles[fd] = THandleState{0, std::move(lockFile)};
  return {fd, 0};
}

int TPosixSerialPlatform::Close(THandle handle) {
  // A pseudo-terminal keeps its exclusive flag after the last close for as long as its master
  // lives; left set, it would lock every later open by a normal user out.
  ::ioctl(handle, TIOCNXCL);
  // close() waits (up to 30 s on most serial drivers) until the output has drained; a device that
  // never takes it, or one that is gone, would hold "Trennen" up that long. Nothing we send is
  // worth waiting for once we close.
  ::tcflush(handle, TCOFLUSH);
  // Linux releases the descriptor whatever close() reports, so the handle is gone either way;
  // EINTR is not even a failure.
  const int error = ::close(handle) != 0 && errno != EINTR ? errno : 0;
  std::lock_guard lock(FMutex);
  FHandles.erase(handle);
  return error;
}

int TPosixSerialPlatform::GetLineSettings(THandle handle, TSerialLineSettings &settings) {
  termios tio{};
  if (::tcgetattr(handle, &tio) != 0)
    return errno;
  TSerialLineSettings result;
  result.BaudRate = BaudRateOf(::cfgetospeed(&tio)); // 0: none of ours, kept on write-back
  switch (tio.c_cflag & CSIZE) {
  case CS5: result.ByteSize = 5; break;
  case CS6: result.ByteSize = 6; break;
  case CS7: result.ByteSize = 7; break;
  default: result.ByteSize = 8; break;
  }
  if ((tio.c_cflag & PARENB) == 0)
    result.Parity = 0;
  else if ((tio.c_cflag & CMSPAR) != 0)
    result.Parity = (tio.c_cflag & PARODD) != 0 ? 3 : 4;
  else
    result.Parity = (tio.c_cflag & PARODD) != 0 ? 1 : 2;
  result.StopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
  result.Flags = SerialFlags::Binary;
  if ((tio.c_iflag & INPCK) != 0)
    result.Flags |= SerialFlags::ParityCheck;
  if ((tio.c_cflag & CRTSCTS) != 0)
    result.Flags |= SerialFlags::OutxCtsFlow | SerialFlags::RtsControlHandshake;
  if ((tio.c_iflag & IXON) != 0)
    result.Flags |= SerialFlags::OutX;
  if ((tio.c_iflag & IXOFF) != 0)
    result.Flags |= SerialFlags::InX;
  // A line that is on reads back as "enabled", so that writing the settings back (to change the
  // baud rate, say) leaves both lines as they are.
  int lines = 0;
  if (::ioctl(handle, TIOCMGET, &lines) == 0) {
    if ((lines & TIOCM_DTR) != 0)
      result.Flags |= SerialFlags::DtrControlEnabled;
    if ((lines & TIOCM_RTS) != 0 && (tio.c_cflag & CRTSCTS) == 0)
      result.Flags |= SerialFlags::RtsControlEnabled;
  }
  settings = result;
  return 0;
}

int TPosixSerialPlatform::SetLineSettings(THandle handle, const TSerialLineSettings &settings) {
  termios tio{};
  if (::tcgetattr(handle, &tio) != 0)
    return errno;
  // The rate that reads back as the current one (0 for a speed outside the table) leaves the
  // speed as it is, so that writing back what was read never fails.
  speed_t speed = ::cfgetospeed(&tio);
  const bool keepSpeed = settings.BaudRate == BaudRateOf(speed);
  if ((settings.Flags & SerialFlags::Binary) == 0 ||
      (!keepSpeed && !SpeedOf(settings.BaudRate, speed)) || DtrControl(settings.Flags) > 1 ||
      RtsControl(settings.Flags) > 2)
    return EINVAL;

  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_iflag &= ~(INPCK | IGNPAR | IXON | IXOFF | IXANY);
  switch (settings.ByteSize) {
  case 5: tio.c_cflag |= CS5; break;
  case 6: tio.c_cflag |= CS6; break;
  case 7: tio.c_cflag |= CS7; break;
  case 8: tio.c_cflag |= CS8; break;
  default: return EINVAL;
  }
  switch (settings.Parity) {
  case 0: break;
  case 1: tio.c_cflag |= PARENB | PARODD; break;
  case 2: tio.c_cflag |= PARENB; break;
  case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
  case 4: tio.c_cflag |= PARENB | CMSPAR; break;
  default: return EINVAL;
  }
  switch (settings.StopBits) {
  case 0: break;
  case 2: tio.c_cflag |= CSTOPB; break;
  default: return EINVAL; // termios knows no one and a half stop bits
  }
  if ((settings.Flags & SerialFlags::ParityCheck) != 0)
    tio.c_iflag |= INPCK;
  if ((settings.Flags & SerialFlags::OutxCtsFlow) != 0 || RtsControl(settings.Flags) == 2)
    tio.c_cflag |= CRTSCTS;
  if ((settings.Flags & SerialFlags::OutX) != 0)
    tio.c_iflag |= IXON;
  if ((settings.Flags & SerialFlags::InX) != 0)
    tio.c_iflag |= IXOFF;
  // A kept speed stays in the flags untouched (cfsetospeed refuses B0's and custom rates' codes).
  if (!keepSpeed && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0))
    return EINVAL;
  if (::tcsetattr(handle, TCSANOW, &tio) != 0)
    return errno;
  // Line control "disabled" drives the line off, "enabled" on; afterwards only explicit modem
  // line requests change it. Opening a tty raises both lines, so this is what lowers them.
  const std::uint32_t dtrControl = DtrControl(settings.Flags);
  if (const int error = ChangeModemLines(handle, TIOCM_DTR, dtrControl == 1); error != 0)
    return error;
  const std::uint32_t rtsControl = RtsControl(settings.Flags);
  if (rtsControl < 2)
    return ChangeModemLines(handle, TIOCM_RTS, rtsControl == 1);
  return 0;
}

int TPosixSerialPlatform::SetReadTimeout(THandle handle, int milliseconds) {
  if (milliseconds < 0)
    return EINVAL;
  if (::fcntl(handle, F_GETFD) < 0)
    return errno;
  std::lock_guard lock(FMutex);
  FHandles[handle].ReadTimeout = milliseconds;
  return 0;
}

int TPosixSerialPlatform::ReadTimeout(THandle handle) const {
  std::lock_guard lock(FMutex);
  const auto found = FHandles.find(handle);
  return found != FHandles.end() ? found->second.ReadTimeout : 0;
}

int TPosixSerialPlatform::SetModemLine(THandle handle, TSerialModemLine line, bool on) {
  int bits = line == mlRTS ? TIOCM_RTS : TIOCM_DTR;
  if (::ioctl(handle, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
    return errno;
  return 0;
}

int TPosixSerialPlatform::PurgeInput(THandle handle) {
  if (::tcflush(handle, TCIFLUSH) != 0)
    return errno;
  return 0;
}

TSerialIoResult TPosixSerialPlatform::Read(THandle handle, void *buffer, std::size_t count) {
  using namespace std::chrono;
  TSerialIoResult result;
  auto *bytes = static_cast<std::uint8_t *>(buffer);
  const auto deadline = steady_clock::now() + milliseconds(ReadTimeout(handle));
  bool hungUp = false;
  while (result.Count < count) {
    const ssize_t received = ::read(handle, bytes + result.Count, count - result.Count);
    if (received > 0) {
      result.Count += static_cast<std::size_t>(received);
      continue;
    }
    if (received == 0) {
      // End of file on a terminal: it was hung up (a USB adapter pulled out).
      result.Error = EIO;
      return result;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.Error = errno;
      return result;
    }
    if (hungUp) {
      // poll() said hung up and there is still nothing to read: the device is gone, and waiting
      // on would only spin until the time-out.
      result.Error = EIO;
      return result;
    }
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0)
      break;
    pollfd descriptor{handle, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      result.Error = errno;
      return result;
    }
    if (ready == 0)
      break;
    if ((descriptor.revents & POLLNVAL) != 0) {
      result.Error = EBADF;
      return result;
    }
    // Readable, hung up or failed: the next read() tells which.
    hungUp = (descriptor.revents & (POLLHUP | POLLERR)) != 0 && (descriptor.revents & POLLIN) == 0;
  }
  return result;
}

TSerialIoResult TPosixSerialPlatform::Write(THandle handle, const void *buffer, std::size_t count) {
  using namespace std::chrono;
  TSerialIoResult result;
  const auto *bytes = static_cast<const std::uint8_t *>(buffer);
  const auto deadline = steady_clock::now() + FWriteTimeLimit;
  while (result.Count < count) {
    const ssize_t sent = ::write(handle, bytes + result.Count, count - result.Count);
    if (sent > 0) {
      result.Count += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent == 0) {
      result.Error = EIO;
      return result;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.Error = errno;
      return result;
    }
    // The output buffer is full. A device that never takes its bytes (a stalled adapter, a far
    // end that stopped reading) must not hold the poll, and with it "Trennen", for ever.
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      result.Error = ETIMEDOUT;
      return result;
    }
    pollfd descriptor{handle, POLLOUT, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      result.Error = errno;
      return result;
    }
    if ((descriptor.revents & POLLNVAL) != 0) {
      result.Error = EBADF;
      return result;
    }
    if ((descriptor.revents & (POLLHUP | POLLERR)) != 0 && (descriptor.revents & POLLOUT) == 0) {
      result.Error = EIO;
      return result;
    }
  }
  return result;
}
