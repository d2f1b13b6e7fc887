/*
 * Keeps the recently used network ports in a text file. Parsing bounds its input, keeps only
 * network addresses, drops repeats and stops at MaxCount. The constructor reads the file once and
 * Reload replaces the list from it. Use moves a port to the front, trims the list and writes the
 * whole list back.
 */
#include "acquisition/RecentNetworkPorts.h"

#include "support/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Eight addresses of at most a few hundred characters: anything beyond is not ours.
constexpr qint64 MaxFileSize = qint64{16} * 1024;

} // namespace

std::vector<TPortAddress> ParseRecentNetworkPorts(QByteArrayView text) {
  std::vector<TPortAddress> ports;
  // The bound is applied here as well, so a longer text passed in directly is cut like a file
  // read.
  const QByteArray bounded =
      text.first(std::min<qsizetype>(text.size(), MaxFileSize)).toByteArray();
  for (const QByteArray &line : bounded.split('\n')) {
    // Checked before parsing, so lines after the eighth accepted address are not read at all.
    if (static_cast<int>(ports.size()) >= TRecentNetworkPorts::MaxCount)
      break;
    const std::optional<TPortAddress> port =
        TPortAddress::ParseNetwork(QString::fromUtf8(line).trimmed());
    if (port && std::find(ports.begin(), ports.end(), *port) == ports.end())
      ports.push_back(*port);
  }
  return ports;
}

QByteArray RecentNetworkPortsText(const std::vector<TPortAddress> &ports) {
  QByteArray text;
  for (const TPortAddress &port : ports)
    text += port.Name().toUtf8() + '\n';
  return text;
}

TRecentNetworkPorts::TRecentNetworkPorts() : TRecentNetworkPorts(DefaultFile()) {}

TRecentNetworkPorts::TRecentNetworkPorts(QString fileName) : FFileName(std::move(fileName)) {
  Reload();
}

QString TRecentNetworkPorts::DefaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Klimo Zazaver/Netzwerkschnittstellen");
}

void TRecentNetworkPorts::Reload() {
  QFile file(FFileName);
  FEntries = file.open(QIODevice::ReadOnly) ? ParseRecentNetworkPorts(file.read(MaxFileSize))
                                            : std::vector<TPortAddress>{};
}

void TRecentNetworkPorts::Use(const TPortAddress &port) {
  if (!port.IsNetwork())
    return;
  // Removing first makes a listed port move up instead of appearing twice.
  std::erase(FEntries, port);
  FEntries.insert(FEntries.begin(), port);
  if (static_cast<int>(FEntries.size()) > MaxCount)
    FEntries.resize(MaxCount);
  // The configuration folder may not exist yet.
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  SaveFileAtomically(FFileName, RecentNetworkPortsText(FEntries));
}
