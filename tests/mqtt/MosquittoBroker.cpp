#include "MosquittoBroker.h"

#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Debian installs the broker in sbin, which is not on every user's PATH.
QString FindTool(const QString &name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(
        name,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
  return path;
}

bool WriteFile(const QString &name, const QByteArray &content) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(content) == content.size();
}

} // namespace

QString TMosquittoBroker::Program() { return FindTool(QStringLiteral("mosquitto")); }

int TMosquittoBroker::FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

TMosquittoBroker::TMosquittoBroker() = default;

TMosquittoBroker::~TMosquittoBroker() { Stop(); }

void TMosquittoBroker::RequireLogin(const QString &user, const QString &password) {
  const QString file = FDir.filePath(QStringLiteral("passwords"));
  QProcess::execute(FindTool(QStringLiteral("mosquitto_passwd")),
                    {QStringLiteral("-c"), QStringLiteral("-b"), file, user, password});
  FExtraConfig += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(file);
}

bool TMosquittoBroker::UseSelfSignedCertificate() {
  const QString openssl = FindTool(QStringLiteral("openssl"));
  if (openssl.isEmpty())
    return false;
  const QString key = FDir.filePath(QStringLiteral("key.pem"));
  const QString certificate = FDir.filePath(QStringLiteral("certificate.pem"));
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(openssl,
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), certificate, QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1")});
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return false;
  FExtraConfig += QStringLiteral("certfile %1\nkeyfile %2\n").arg(certificate, key);
  return true;
}

bool TMosquittoBroker::Start(int port) {
  Stop();
  FPort = port > 0 ? port : FreePort();
  QString config = QStringLiteral("listener %1 127.0.0.1\npersistence false\n"
                                  "log_dest stderr\nlog_type all\n")
                       .arg(FPort);
  if (!FExtraConfig.contains(QLatin1String("allow_anonymous")))
    config += QStringLiteral("allow_anonymous true\n");
  config += FExtraConfig;
  // Started as root, the broker would drop to its own user, who cannot read our temporary
  // folder; it stays the user we are.
  if (geteuid() == 0)
    if (const passwd *user = getpwuid(geteuid()))
      config += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(user->pw_name));
  const QString configFile = FDir.filePath(QStringLiteral("mosquitto.conf"));
  if (!WriteFile(configFile, config.toUtf8()))
    return false;

  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::MergedChannels);
  FProcess->start(Program(), {QStringLiteral("-c"), configFile});
  if (!FProcess->waitForStarted(10000))
    return false;
  // It says "running" once its listener is open.
  FLog.clear();
  while (!FLog.contains(" running")) {
    if (!FProcess->waitForReadyRead(20000))
      return false;
    FLog += FProcess->readAll();
  }
  return true;
}

void TMosquittoBroker::Stop() {
  if (!FProcess)
    return;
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

TMqttSubscriber::TMqttSubscriber(int port, const QString &filter) {
  // -d adds the client's own protocol lines (so we see the SUBACK); messages are "retain|topic|
  // payload" lines. Those protocol lines are not flushed into a pipe, so the output goes line by
  // line through stdbuf.
  const QStringList arguments = {
      QStringLiteral("-oL"),     FindTool(QStringLiteral("mosquitto_sub")),
      QStringLiteral("-h"),      QStringLiteral("127.0.0.1"),
      QStringLiteral("-p"),      QString::number(port),
      QStringLiteral("-q"),      QStringLiteral("1"),
      QStringLiteral("-t"),      filter,
      QStringLiteral("-d"),      QStringLiteral("-F"),
      QStringLiteral("%r|%t|%p")};
  FProcess.start(FindTool(QStringLiteral("stdbuf")), arguments);
  if (!FProcess.waitForStarted(10000))
    return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!FSubscribed && std::chrono::steady_clock::now() < deadline)
    if (!ReadSome(std::chrono::seconds(30)))
      break;
}

TMqttSubscriber::~TMqttSubscriber() {
  FProcess.terminate();
  if (!FProcess.waitForFinished(10000))
    FProcess.kill();
  FProcess.waitForFinished(10000);
}

bool TMqttSubscriber::ReadSome(std::chrono::milliseconds limit) {
  if (FProcess.bytesAvailable() == 0 && !FProcess.waitForReadyRead(static_cast<int>(limit.count())))
    return false;
  FPending += FProcess.readAll();
  qsizetype end = 0;
  while ((end = FPending.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(FPending.left(end));
    FPending.remove(0, end + 1);
    if (line.startsWith(QLatin1String("Client "))) {
      if (line.contains(QLatin1String("received SUBACK")))
        FSubscribed = true;
      continue;
    }
    const qsizetype first = line.indexOf(QLatin1Char('|'));
    const qsizetype second = line.indexOf(QLatin1Char('|'), first + 1);
    if (first < 0 || second < 0)
      continue;
    FMessages.push_back({line.left(first) == QLatin1String("1"),
                         line.mid(first + 1, second - first - 1), line.mid(second + 1)});
  }
  return true;
}

bool PublishWithMosquittoPub(int port, const QString &topic, const QString &payload) {
  return QProcess::execute(FindTool(QStringLiteral("mosquitto_pub")),
                           {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                            QString::number(port), QStringLiteral("-q"), QStringLiteral("1"),
                            QStringLiteral("-t"), topic, QStringLiteral("-m"), payload}) == 0;
}
