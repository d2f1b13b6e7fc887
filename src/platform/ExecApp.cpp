#include "platform/ExecApp.h"

#include "support/StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

EExecutionFailed::EExecutionFailed(const QString &fileName)
    : EExecApp(QStringLiteral("Die Anwendung ") + fileName +
               QStringLiteral(" konnte nicht gestartet werden.")) {}

EWaitFailed::EWaitFailed(const QString &fileName)
    : EExecApp(QStringLiteral("Der Wartevorgang auf die Anwendung ") + fileName +
               QStringLiteral(" ist fehlgeschlagen.")) {}

ETimeOut::ETimeOut(const QString &fileName)
    : EExecApp(QStringLiteral("Zeitüberschreitung der Anwendung ") + fileName +
               QStringLiteral(".")) {}

QStringList SplitParameters(const QString &parameters) {
  return QProcess::splitCommand(parameters);
}

QString ApplicationDirectory(const QString &fileName, const QString &directory) {
  return directory.isEmpty() ? ExtractFilePath(fileName) : directory;
}

namespace {

// A descriptor that tells when a child has ended, or -1 when the kernel offers none.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reaps the children nobody waits for, one by one by process id, so that the statuses of other
// children (QProcess keeps its own) are never taken. It sleeps in poll() on the children's
// process descriptors and needs no SIGCHLD handler; where the kernel has no process descriptors
// it looks every 100 ms instead.
class TChildReaper {
public:
  static TChildReaper &Instance() {
    static TChildReaper reaper;
    return reaper;
  }

  // Takes over the child and its descriptor (which may be -1).
  void Adopt(pid_t pid, int pidFd) {
    {
      std::lock_guard lock(FMutex);
      FChildren.push_back({pid, pidFd});
    }
    Wake();
  }

private:
  struct TChild {
    pid_t Pid;
    int PidFd;
  };

  TChildReaper() : FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    FThread = std::thread([this] { Run(); });
  }

  ~TChildReaper() {
    {
      std::lock_guard lock(FMutex);
      FStopping = true;
    }
    Wake();
    FThread.join();
    for (const TChild &child : FChildren)
      if (child.PidFd >= 0)
        ::close(child.PidFd);
    if (FWakeFd >= 0)
      ::close(FWakeFd);
  }

  void Wake() {
    if (FWakeFd >= 0) {
      const std::uint64_t one = 1;
      // A full counter already means a pending wake-up.
      [[maybe_unused]] const auto written = ::write(FWakeFd, &one, sizeof one);
    }
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds;
      bool polling = FWakeFd < 0;
      {
        std::lock_guard lock(FMutex);
        if (FStopping)
          return;
        if (FWakeFd >= 0)
          fds.push_back({FWakeFd, POLLIN, 0});
        for (const TChild &child : FChildren) {
          if (child.PidFd >= 0)
            fds.push_back({child.PidFd, POLLIN, 0});
          else
            polling = true;
        }
      }
      ::poll(fds.data(), fds.size(), polling ? 100 : -1);
      if (FWakeFd >= 0) {
        std::uint64_t count;
        [[maybe_unused]] const auto read = ::read(FWakeFd, &count, sizeof count);
      }
      ReapEnded();
    }
  }

  void ReapEnded() {
    std::lock_guard lock(FMutex);
    std::erase_if(FChildren, [](const TChild &child) {
      int status;
      const pid_t result = ::waitpid(child.Pid, &status, WNOHANG);
      if (result == 0 || (result < 0 && errno == EINTR))
        return false;
      // Reaped, or no longer ours to reap (ECHILD).
      if (child.PidFd >= 0)
        ::close(child.PidFd);
      return true;
    });
  }

  const int FWakeFd;
  std::mutex FMutex;
  std::vector<TChild> FChildren;
  bool FStopping = false;
  std::thread FThread;
};

// The spawn attributes and file actions, freed on every way out.
class TSpawnSetup {
public:
  TSpawnSetup() {
    ::posix_spawnattr_init(&FAttributes);
    ::posix_spawn_file_actions_init(&FActions);
  }
  ~TSpawnSetup() {
    ::posix_spawn_file_actions_destroy(&FActions);
    ::posix_spawnattr_destroy(&FAttributes);
  }
  TSpawnSetup(const TSpawnSetup &) = delete;
  TSpawnSetup &operator=(const TSpawnSetup &) = delete;

  posix_spawnattr_t FAttributes;
  posix_spawn_file_actions_t FActions;
};

// How a child is started besides its program and arguments.
struct TChildSetup {
  // Empty: ours.
  std::string WorkingDirectory;
  // A session of its own: the child survives the end of our terminal session and gets no
  // keyboard signals meant for us.
  bool OwnSession = true;
  // The descriptor that becomes its standard output; -1: /dev/null. Our output may be data for
  // another program (klimoctl), so by default the child gets none of it.
  int Output = -1;
  // Its error output goes to /dev/null instead of where ours goes.
  bool DiscardErrors = false;
};

// The child starts with no blocked and no ignored signals, its input from /dev/null, and no
// descriptor of ours (the serial port above all) besides the three standard ones.
int Prepare(TSpawnSetup &setup, const TChildSetup &child) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  const short flags = static_cast<short>((child.OwnSession ? POSIX_SPAWN_SETSID : 0) |
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int error = ::posix_spawnattr_setflags(&setup.FAttributes, flags);
  if (error == 0)
    error = ::posix_spawnattr_setsigmask(&setup.FAttributes, &none);
  if (error == 0)
    error = ::posix_spawnattr_setsigdefault(&setup.FAttributes, &all);
  if (error == 0)
    error =
        ::posix_spawn_file_actions_addopen(&setup.FActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0)
    error = child.Output >= 0
                ? ::posix_spawn_file_actions_adddup2(&setup.FActions, child.Output, STDOUT_FILENO)
                : ::posix_spawn_file_actions_addopen(&setup.FActions, STDOUT_FILENO, "/dev/null",
                                                     O_WRONLY, 0);
  if (error == 0 && child.DiscardErrors)
    error = ::posix_spawn_file_actions_addopen(&setup.FActions, STDERR_FILENO, "/dev/null",
                                               O_WRONLY, 0);
  if (error == 0)
    error = ::posix_spawn_file_actions_addclosefrom_np(&setup.FActions, STDERR_FILENO + 1);
  if (error == 0 && !child.WorkingDirectory.empty())
    error = ::posix_spawn_file_actions_addchdir_np(&setup.FActions, child.WorkingDirectory.c_str());
  return error;
}

// The argument vector of posix_spawn: pointers into Arguments, ended by a null pointer.
std::vector<char *> ArgumentVector(std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Our environment as the child gets it: every entry but the secrets. The strings stay ours, so
// the vector is valid until the environment changes; it is built right before each spawn.
std::vector<char *> ChildEnvironment() {
  std::vector<char *> envp;
  for (char **entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::ranges::none_of(SecretEnvironmentVariables,
                             [&](const char *secret) { return name == secret; }))
      envp.push_back(*entry);
  }
  envp.push_back(nullptr);
  return envp;
}

std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status))
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return static_cast<std::uint32_t>(128 + WTERMSIG(status));
  return 0;
}

enum class TWaitResult { Ended, TimedOut, Failed };

// Waits until the child can be reaped or the time-out runs out; does not reap.
TWaitResult WaitForChild(pid_t pid, int pidFd, std::uint32_t timeout) {
  using Clock = std::chrono::steady_clock;
  const bool infinite = timeout == NoTimeLimit;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    long long remaining = -1;
    if (!infinite) {
      remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (remaining < 0)
        remaining = 0;
    }
    if (pidFd >= 0) {
      pollfd fd{pidFd, POLLIN, 0};
      const int ready =
          ::poll(&fd, 1, infinite ? -1 : static_cast<int>(std::min<long long>(remaining, INT_MAX)));
      if (ready > 0)
        return TWaitResult::Ended;
      if (ready < 0 && errno != EINTR)
        return TWaitResult::Failed;
    } else {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
          return TWaitResult::Failed;
      } else if (info.si_pid == pid) {
        return TWaitResult::Ended;
      }
      if (remaining != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!infinite && remaining == 0)
      return TWaitResult::TimedOut;
  }
}

} // namespace

std::optional<std::uint32_t> ExecuteApplication(const QString &fileName, const QString &parameters,
                                                const QString &directory, bool wait,
                                                std::uint32_t timeout) {
  // A relative path with a directory part must not be resolved again inside the new working
  // directory, so it is made absolute here.
  const QString program =
      fileName.contains(QLatin1Char('/')) ? QFileInfo(fileName).absoluteFilePath() : fileName;
  const std::string programPath = QFile::encodeName(program).toStdString();
  const std::string workingDirectory =
      QFile::encodeName(ApplicationDirectory(fileName, directory)).toStdString();

  std::vector<std::string> arguments{QFile::encodeName(fileName).toStdString()};
  for (const QString &argument : SplitParameters(parameters))
    arguments.push_back(argument.toLocal8Bit().toStdString());
  std::vector<char *> argv = ArgumentVector(arguments);

  pid_t pid = 0;
  {
    TSpawnSetup setup;
    TChildSetup child;
    child.WorkingDirectory = workingDirectory;
    std::vector<char *> envp = ChildEnvironment();
    int error = Prepare(setup, child);
    if (error == 0)
      error = ::posix_spawnp(&pid, programPath.c_str(), &setup.FActions, &setup.FAttributes,
                             argv.data(), envp.data());
    if (error != 0)
      throw EExecutionFailed(fileName);
  }

  const int pidFd = OpenPidFd(pid);
  if (!wait) {
    TChildReaper::Instance().Adopt(pid, pidFd);
    return std::nullopt;
  }

  switch (WaitForChild(pid, pidFd, timeout)) {
  case TWaitResult::Ended: break;
  case TWaitResult::TimedOut: TChildReaper::Instance().Adopt(pid, pidFd); throw ETimeOut(fileName);
  case TWaitResult::Failed: TChildReaper::Instance().Adopt(pid, pidFd); throw EWaitFailed(fileName);
  }

  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  const int waitError = errno;
  if (pidFd >= 0 && ::close(pidFd) != 0)
    RaiseLastOSError();
  if (reaped < 0)
    throw EOSError(waitError);
  return ExitCodeOf(status);
}

std::optional<QByteArray>
ReadApplicationOutput(const QString &program, const QStringList &arguments, std::uint32_t timeout) {
  std::vector<std::string> strings;
  strings.push_back(program.toStdString());
  for (const QString &argument : arguments)
    strings.push_back(argument.toStdString());
  std::vector<char *> argv = ArgumentVector(strings);

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0)
    return std::nullopt;
  pid_t pid = 0;
  {
    TSpawnSetup setup;
    TChildSetup child;
    child.OwnSession = false;
    child.Output = output[1];
    child.DiscardErrors = true;
    std::vector<char *> envp = ChildEnvironment();
    int error = Prepare(setup, child);
    if (error == 0)
      error = ::posix_spawnp(&pid, argv[0], &setup.FActions, &setup.FAttributes, argv.data(),
                             envp.data());
    ::close(output[1]);
    if (error != 0) {
      ::close(output[0]);
      return std::nullopt;
    }
  }

  // Reads until the program closes its output or the time runs out.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  QByteArray text;
  bool timedOut = false;
  for (;;) {
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      timedOut = true;
      break;
    }
    pollfd fd{output[0], POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(remaining, INT_MAX)));
    if (ready < 0 && errno != EINTR) {
      timedOut = true;
      break;
    }
    if (ready <= 0)
      continue;
    char buffer[4096];
    const ssize_t count = ::read(output[0], buffer, sizeof buffer);
    if (count == 0)
      break;
    if (count > 0)
      text.append(buffer, count);
    else if (errno != EINTR && errno != EAGAIN) {
      timedOut = true;
      break;
    }
  }
  ::close(output[0]);

  // A closed output does not mean the end yet: the rest of the time applies to the exit too.
  const int pidFd = timedOut ? -1 : OpenPidFd(pid);
  if (!timedOut) {
    const auto remaining = std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
    timedOut =
        WaitForChild(pid, pidFd, static_cast<std::uint32_t>(remaining)) != TWaitResult::Ended;
  }
  if (pidFd >= 0)
    ::close(pidFd);
  if (timedOut)
    ::kill(pid, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (timedOut || reaped != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}
