#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Debian's ser2net for one test, on 127.0.0.1 only, with a YAML configuration of its own in a
// temporary folder: it offers one terminal (the simulator's pseudo-terminal) over RFC 2217.
// No UUCP lock files (they would go to the machine's lock folder). Stopped by the destructor,
// also when a test fails.
class TSer2NetServer {
public:
  // The server's program, or an empty text when it is not installed.
  static QString Program();
  // A port on 127.0.0.1 that nobody listens on at the moment.
  static int FreePort();

  TSer2NetServer();
  ~TSer2NetServer();
  TSer2NetServer(const TSer2NetServer &) = delete;
  TSer2NetServer &operator=(const TSer2NetServer &) = delete;

  // Starts serving the terminal on the given port (0: a free one, or the last one used) and
  // waits until it accepts connections. False with the reason in Log() otherwise.
  // The terminal starts with the line settings of ser2net's form ("9600n81").
  bool Start(const QString &terminalPath, int port = 0,
             const QString &lineSettings = QStringLiteral("9600n81"));
  // Ends the server at once (SIGKILL), as a server that crashed or lost its power.
  void Kill();
  void Stop();
  int Port() const { return FPort; }
  // "rfc2217://127.0.0.1:PORT"
  QString Address() const;
  QString Log() const { return QString::fromUtf8(FLog); }

private:
  QTemporaryDir FDir;
  std::unique_ptr<QProcess> FProcess;
  int FPort = 0;
  QByteArray FLog;
};

// A TCP server on 127.0.0.1 that accepts connections and never says a word: the far end of a
// network port whose server hangs.
class TSilentServer {
public:
  TSilentServer();
  ~TSilentServer();
  TSilentServer(const TSilentServer &) = delete;
  TSilentServer &operator=(const TSilentServer &) = delete;

  bool Listening() const { return FSocket >= 0; }
  int Port() const { return FPort; }

private:
  int FSocket = -1;
  int FPort = 0;
};
