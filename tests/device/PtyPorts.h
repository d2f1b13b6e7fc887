#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

class TPortsDirectoryPlatform;

// A ports directory for the tests: $KLIMO_ZAZAVER_PORTS points at a temporary directory whose
// COMn entries are symlinks to the slave ends of pseudo-terminals this object owns. Set up on the
// main thread before any thread looks at the variable.
class TPtyPorts {
public:
  TPtyPorts();
  ~TPtyPorts();
  TPtyPorts(const TPtyPorts &) = delete;
  TPtyPorts &operator=(const TPtyPorts &) = delete;

  // Creates a pseudo-terminal published as COMn; returns its master descriptor.
  int Add(int number);
  // Unpublishes COMn and closes its pseudo-terminal.
  void Remove(int number);
  // The published entry (directory + "/COMn").
  std::string EntryPath(int number) const;
  // The slave device behind COMn.
  std::string SlavePath(int number) const;
  int Master(int number) const { return FPorts.at(number).Master; }
  // The platform that reaches exactly these ports and nothing of the machine's own.
  std::shared_ptr<TPortsDirectoryPlatform> Platform() const { return FPlatform; }

private:
  struct TPty {
    int Master;
    std::string Slave;
  };
  QTemporaryDir FDirectory;
  QByteArray FSavedVariable;
  bool FHadVariable;
  std::map<int, TPty> FPorts;
  std::shared_ptr<TPortsDirectoryPlatform> FPlatform;
};

// Another program's hold on a port: its own open file description, locked with flock.
class TPortHolder {
public:
  explicit TPortHolder(const std::string &path);
  ~TPortHolder();
  TPortHolder(const TPortHolder &) = delete;
  TPortHolder &operator=(const TPortHolder &) = delete;

private:
  int FDescriptor;
};
