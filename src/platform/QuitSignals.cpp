#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int QuitPipe[2] = {-1, -1};

extern "C" void HandleQuitSignal(int) {
  // The signal may interrupt code between a failing call and its look at errno; a failing write
  // (a full pipe) must not change what that code sees.
  const int savedErrno = errno;
  const char byte = 1;
  // Nothing else is async-signal-safe enough here; a full pipe just means a quit is pending.
  [[maybe_unused]] const auto written = ::write(QuitPipe[1], &byte, 1);
  errno = savedErrno;
}
} // namespace

TQuitSignals::TQuitSignals(std::function<void()> onQuit, QObject *parent)
    : QObject(parent), FOnQuit(std::move(onQuit)) {
  // Without the pipe a signal would end the program on the spot instead of in order.
  if (::pipe2(QuitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw ECouldNotWatchQuitSignals();
  FNotifier = new QSocketNotifier(QuitPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(QuitPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (FOnQuit)
      FOnQuit();
  });
  struct sigaction action {};
  action.sa_handler = HandleQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

TQuitSignals::~TQuitSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  delete FNotifier;
  FNotifier = nullptr;
  for (int &fd : QuitPipe) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
}
