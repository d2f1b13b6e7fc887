#include "klimobox-sim/KlimoboxSimulator.h"

#include "platform/PseudoTerminal.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string &what, int error) {
  throw ESimulator(QString::fromStdString(what + ": " + std::strerror(error)));
}

void MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0)
    return;
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&settings, B9600);
  tcsetattr(fd, TCSANOW, &settings);
}

double SecondsOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

// Waits until the given moment of the steady clock (the monotonic clock on Linux). A timer
// wakes a thread some tens of microseconds late, which adds up over the 67 replies of a poll; so
// the wait sleeps until shortly before and spins the rest.
void WaitUntil(TClock::time_point until) {
  constexpr auto SpinTime = std::chrono::microseconds(150);
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>((until - SpinTime).time_since_epoch());
  if (ns.count() > 0) {
    timespec target{};
    target.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    target.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
  }
  while (TClock::now() < until) {
  }
}

// While no program has the terminal open the master reports a hang-up at once; this is how long
// the simulator then waits before it looks again.
constexpr int NoClientRetryMs = 25;

} // namespace

TKlimoboxSimulator::TKlimoboxSimulator(TSimulatorOptions options) : FOptions(std::move(options)) {}

TKlimoboxSimulator::~TKlimoboxSimulator() {
  Stop();
  CloseAll();
}

std::string TKlimoboxSimulator::PortName() const { return "COM" + std::to_string(FOptions.Port); }

std::string TKlimoboxSimulator::EntryPath() const {
  return (std::filesystem::path(FOptions.PortsDir) / PortName()).string();
}

void TKlimoboxSimulator::Start() {
  if (Active())
    return;
  try {
    FMaster = OpenPseudoTerminal(FPtyPath);
    if (FMaster < 0)
      Fail("Pseudo-Terminal kann nicht angelegt werden", errno);
    MakeRaw(FMaster);
    // The slave side starts in cooked mode with echo: a client that opens it without making it
    // raw (a port scan) would otherwise echo our replies back as commands.
    const int slave = open(FPtyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
      Fail("Pseudo-Terminal " + FPtyPath + " kann nicht geöffnet werden", errno);
    MakeRaw(slave);
    close(slave);
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    if (pipe2(FStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
      Fail("Interner Fehler (pipe)", errno);
    if (!FOptions.LogFile.empty()) {
      FLog = std::fopen(FOptions.LogFile.c_str(), "w");
      if (!FLog)
        Fail("Protokolldatei " + FOptions.LogFile + " kann nicht angelegt werden", errno);
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(FOptions.PortsDir, ec))
      throw ESimulator(QString::fromStdString("Das Schnittstellenverzeichnis " + FOptions.PortsDir +
                                              " existiert nicht."));
    const std::string entry = EntryPath();
    if (symlink(FPtyPath.c_str(), entry.c_str()) != 0) {
      const int error = errno;
      // A leftover entry whose terminal is gone (a simulator that was killed) may be replaced;
      // one that leads to a device belongs to somebody else.
      if (error != EEXIST || std::filesystem::exists(entry, ec))
        Fail("Eintrag " + entry + " kann nicht angelegt werden", error);
      if (unlink(entry.c_str()) != 0 || symlink(FPtyPath.c_str(), entry.c_str()) != 0)
        Fail("Eintrag " + entry + " kann nicht angelegt werden", errno);
    }
    FEntryCreated = true;
  } catch (...) {
    CloseAll();
    throw;
  }
  FStartTime = TClock::now();
  FLineInFree = FLineOutFree = FStartTime;
  {
    std::lock_guard lock(FMutex);
    FBox = std::make_unique<TSimulatedBox>(FOptions, SecondsOfDayNow());
    FReceived.clear();
  }
  FThread = std::thread([this] { Run(); });
}

void TKlimoboxSimulator::Stop() {
  if (!Active())
    return;
  // The entry goes first: from now on nobody finds the port.
  if (FEntryCreated) {
    char target[256];
    const std::string entry = EntryPath();
    const ssize_t length = readlink(entry.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == FPtyPath)
      unlink(entry.c_str());
    FEntryCreated = false;
  }
  const char stop = 1;
  while (write(FStopPipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  FThread.join();
  CloseAll();
}

void TKlimoboxSimulator::CloseAll() {
  if (FEntryCreated) {
    unlink(EntryPath().c_str());
    FEntryCreated = false;
  }
  for (int *fd : {&FMaster, &FStopPipe[0], &FStopPipe[1]}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
  if (FLog) {
    std::fclose(FLog);
    FLog = nullptr;
  }
}

void TKlimoboxSimulator::Run() {
  if (FOptions.Baud > 0)
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); // wake within a microsecond, not 50
  for (;;) {
    pollfd fds[2] = {{FMaster, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents != 0)
      return;
    if (fds[0].revents & POLLIN) {
      std::uint8_t buffer[64];
      const ssize_t count = read(FMaster, buffer, sizeof buffer);
      for (ssize_t i = 0; i < count; ++i)
        Handle(buffer[i]);
      if (count > 0)
        continue;
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Nobody has the terminal open: look again a little later, or stop.
      pollfd stop = {FStopPipe[0], POLLIN, 0};
      if (poll(&stop, 1, NoClientRetryMs) > 0)
        return;
    }
  }
}

void TKlimoboxSimulator::Handle(std::uint8_t command) {
  const auto arrived = TClock::now();
  const double t = std::chrono::duration<double>(arrived - FStartTime).count();
  std::optional<std::uint8_t> reply;
  {
    std::lock_guard lock(FMutex);
    reply = FBox->Answer(command, t);
    if (FOptions.RecordCommands)
      FReceived.push_back(command);
  }
  FReceivedChanged.notify_all();
  if (FLog) {
    std::fprintf(FLog, "%u\n", static_cast<unsigned>(command));
    std::fflush(FLog);
  }
  if (!reply)
    return;
  if (FOptions.Baud > 0) {
    // Ten bits per byte: the command needs one byte time on the line into the box, the reply one
    // on the line back, each line carrying one byte at a time.
    const auto byteTime = std::chrono::duration_cast<TClock::duration>(
        std::chrono::duration<double>(10.0 / FOptions.Baud));
    const auto commandDone = std::max(arrived, FLineInFree) + byteTime;
    FLineInFree = commandDone;
    const auto replyDone = std::max(commandDone, FLineOutFree) + byteTime;
    FLineOutFree = replyDone;
    WaitUntil(replyDone);
  }
  // A client that has gone away makes the write fail; the next one purges what is left.
  [[maybe_unused]] const ssize_t written = write(FMaster, &*reply, 1);
}

std::vector<std::uint8_t> TKlimoboxSimulator::ReceivedCommands() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

std::uint64_t TKlimoboxSimulator::ReceivedCount() const {
  std::lock_guard lock(FMutex);
  return FBox ? FBox->Received() : 0;
}

std::uint64_t TKlimoboxSimulator::Polls() const {
  std::lock_guard lock(FMutex);
  return FBox ? FBox->Polls() : 0;
}

int TKlimoboxSimulator::Beeps() const {
  std::lock_guard lock(FMutex);
  return FBox ? FBox->Beeps() : 0;
}

bool TKlimoboxSimulator::OutputOn() const {
  std::lock_guard lock(FMutex);
  return FBox && FBox->OutputOn();
}

bool TKlimoboxSimulator::WaitForCommands(std::uint64_t count,
                                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FReceivedChanged.wait_for(lock, timeout,
                                   [&] { return FBox && FBox->Received() >= count; });
}
