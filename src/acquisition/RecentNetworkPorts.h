#pragma once

#include "device/PortAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// The network ports the user has used, most recent first, at most MaxCount, kept in a file of
// the user's configuration folder that the window offers them from. One address per line; the
// file may have been edited by anyone, so only lines that are network addresses count, and no
// more than a few kilobytes are read. Main thread only.
class TRecentNetworkPorts {
public:
  static constexpr int MaxCount = 8;

  // The user's configuration (DefaultFile).
  TRecentNetworkPorts();
  // Another file, for tests.
  explicit TRecentNetworkPorts(QString fileName);

  // "Klimo Zazaver/Netzwerkschnittstellen" in the user's configuration folder (XDG_CONFIG_HOME,
  // normally ~/.config).
  static QString DefaultFile();

  const QString &FileName() const { return FFileName; }
  const std::vector<TPortAddress> &Entries() const { return FEntries; }
  // Reads the file again; a missing or unreadable file is an empty list.
  void Reload();
  // Puts the port first (moving it up when it is listed), drops what goes beyond MaxCount and
  // saves the list through SaveFileAtomically. A list that could not be saved is kept in this
  // object all the same, and ECouldNotSaveFile is raised. Local ports are not kept.
  void Use(const TPortAddress &port);

private:
  QString FFileName;
  std::vector<TPortAddress> FEntries;
};

// The list in a file's text: its network addresses in order, without repeats, at most MaxCount.
std::vector<TPortAddress> ParseRecentNetworkPorts(QByteArrayView text);
QByteArray RecentNetworkPortsText(const std::vector<TPortAddress> &ports);
