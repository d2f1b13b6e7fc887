/*
 * Runs ser2net as a child process for one test, plus helpers for loopback TCP ports. Start writes
 * a YAML configuration into the object's temporary directory and launches the program with it. It
 * then polls the port with plain connects until one is accepted. Stop ends the process gently and
 * Kill ends it at once; both append its merged output to FLog, which Log() returns. TSilentServer
 * binds and listens on a free loopback port but never calls accept, so clients connect and then
 * hear nothing.
 */
#include "Ser2NetServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port 0 leaves the choice of port to bind.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// True once something accepts on the loopback port. Each call opens and closes a new connection,
// which the server sees as a client that leaves at once.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const sockaddr_in address = Loopback(port);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

} // namespace

QString TSer2NetServer::Program() {
  QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  return path;
}

// Binds to port 0 so the kernel picks a port, reads the port back with getsockname, then closes
// the socket. The port is free only at that moment. Returns 0 when the socket, bind or getsockname
// fails.
int TSer2NetServer::FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

TSer2NetServer::TSer2NetServer() = default;

TSer2NetServer::~TSer2NetServer() { Stop(); }

QString TSer2NetServer::Address() const {
  return QStringLiteral("rfc2217://127.0.0.1:%1").arg(FPort);
}

// The port is chosen in this order: an explicit port, else the one kept from an earlier Start,
// else a new free one. Stop comes first, so a second Start replaces a running server. FLog is
// cleared so that Log() shows only this run.
bool TSer2NetServer::Start(const QString &terminalPath, int port, const QString &lineSettings) {
  Stop();
  FLog.clear();
  if (port > 0)
    FPort = port;
  else if (FPort == 0)
    FPort = FreePort();
  if (Program().isEmpty()) {
    FLog = "ser2net is not installed (scripts/install-deps installs it)";
    return false;
  }
  // "local": the simulator's terminal has no modem lines to wait for. No character delay: the
  // box answers every command with one byte, which ser2net would otherwise hold back for two
  // character times in case more follow.
  const QString config = QStringLiteral("connection: &box\n"
                                        "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                        "  connector: serialdev,%2,%3,local\n"
                                        "  options:\n"
                                        "    chardelay: false\n")
                             .arg(FPort)
                             .arg(terminalPath, lineSettings);
  const QString configFile = FDir.filePath(QStringLiteral("ser2net.yaml"));
  QFile file(configFile);
  // A failed open or short write returns false with FLog still empty.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(config.toUtf8()) != config.toUtf8().size())
    return false;
  file.close();

  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::MergedChannels);
  // A test that crashes takes its server with it instead of leaving it listening.
  FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  FProcess->start(Program(), {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                              QStringLiteral("-c"), configFile});
  // waitForStarted only confirms that the process launched, not that it listens, hence the polling
  // loop below.
  if (!FProcess->waitForStarted(10000))
    return false;
  // It says nothing once it listens: a connection that is accepted tells.
  const QDeadlineTimer deadline(20000);
  // Polls every 20 ms for up to 20 s. A process that has exited ends the wait early, and its
  // output goes to FLog so that Log() can show why.
  while (!Accepts(FPort)) {
    if (deadline.hasExpired() || FProcess->state() == QProcess::NotRunning) {
      FLog += FProcess->readAll();
      return false;
    }
    QThread::msleep(20);
  }
  return true;
}

void TSer2NetServer::Kill() {
  if (!FProcess)
    return;
  // QProcess::kill sends SIGKILL, so the program gets no chance to shut down, unlike the terminate
  // in Stop.
  FProcess->kill();
  FProcess->waitForFinished(10000);
  FLog += FProcess->readAll();
  FProcess.reset();
}

void TSer2NetServer::Stop() {
  if (!FProcess)
    return;
  // terminate sends SIGTERM. If the process has not exited after 10 s, kill follows. The output is
  // read even when the process had already exited on its own.
  if (FProcess->state() != QProcess::NotRunning) {
    FProcess->terminate();
    if (!FProcess->waitForFinished(10000)) {
      FProcess->kill();
      FProcess->waitForFinished(10000);
    }
  }
  FLog += FProcess->readAll();
  FProcess.reset();
}

TSilentServer::TSilentServer() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On any failure FSocket stays -1 and FPort stays 0, so Listening() reports false.
  if (fd < 0)
    return;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // A backlog of 8 bounds how many connections the kernel completes without an accept.
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  // The kernel completes the connections in the backlog: accepted, and never answered.
  FSocket = fd;
  FPort = ntohs(address.sin_port);
}

TSilentServer::~TSilentServer() {
  if (FSocket >= 0)
    ::close(FSocket);
}
