/*
 * Builds a scratch ports directory for tests. The constructor saves the ports-directory
 * environment variable, points it at a fresh temporary directory and creates a platform on that
 * directory. Add opens a pseudo-terminal and publishes its slave there as a COMn symlink. The
 * destructor closes every master still recorded and puts the variable back as it was. TPortHolder
 * acts as another process holding a port: it makes its own open of the port and takes an exclusive
 * flock on it.
 */
#include "PtyPorts.h"

#include "device/Serial.h"
#include "device_testing/SealedSerialPlatform.h"
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

// The old value and whether the variable was set at all are saved before anything changes, so the
// destructor can restore a set but empty variable as set.
TPtyPorts::TPtyPorts()
    : FSavedVariable(qgetenv(ComPortsDirectoryVariable)),
      FHadVariable(qEnvironmentVariableIsSet(ComPortsDirectoryVariable)) {
  if (!FDirectory.isValid())
    throw std::runtime_error("no temporary directory");
  qputenv(ComPortsDirectoryVariable, FDirectory.path().toLocal8Bit());
  FPlatform = std::make_shared<TPortsDirectoryPlatform>(FDirectory.path().toStdString());
}

TPtyPorts::~TPtyPorts() {
  for (const auto &[number, pty] : FPorts)
    ::close(pty.Master);
  if (FHadVariable)
    qputenv(ComPortsDirectoryVariable, FSavedVariable);
  else
    qunsetenv(ComPortsDirectoryVariable);
}

int TPtyPorts::Add(int number) {
  std::string slave;
  const int master = OpenPseudoTerminal(slave);
  if (master < 0)
    throw std::runtime_error("no pseudo-terminal");
  if (::symlink(slave.c_str(), EntryPath(number).c_str()) != 0)
    throw std::runtime_error("no symlink");
  // The port is recorded only once its link exists. Master, SlavePath and Remove look it up with
  // at, so an unknown number throws std::out_of_range.
  FPorts[number] = {master, slave};
  return master;
}

void TPtyPorts::Remove(int number) {
  ::unlink(EntryPath(number).c_str());
  ::close(FPorts.at(number).Master);
  FPorts.erase(number);
}

std::string TPtyPorts::EntryPath(int number) const {
  return FDirectory.path().toStdString() + "/COM" + std::to_string(number);
}

std::string TPtyPorts::SlavePath(int number) const { return FPorts.at(number).Slave; }

TPortHolder::TPortHolder(const std::string &path)
    : FDescriptor(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  // LOCK_NB makes a port that is already flocked fail at once instead of blocking the test, and
  // the constructor then throws.
  if (FDescriptor < 0 || ::flock(FDescriptor, LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error("cannot hold " + path);
}

TPortHolder::~TPortHolder() { ::close(FDescriptor); }
