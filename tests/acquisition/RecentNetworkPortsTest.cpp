#include "acquisition/RecentNetworkPorts.h"

#include "support/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList Names(const std::vector<TPortAddress> &ports) {
  QStringList names;
  for (const TPortAddress &port : ports)
    names << port.Name();
  return names;
}

TPortAddress Port(int tcpPort) { return TPortAddress::Network(QStringLiteral("box"), tcpPort); }

TEST(RecentNetworkPortsTest, MostRecentFirstAtMostEightAndKeptInTheFile) {
  QTemporaryDir dir;
  // The configuration folder does not exist yet on a fresh account.
  const QString file = dir.filePath(QStringLiteral("Klimo Zazaver/Netzwerkschnittstellen"));
  TRecentNetworkPorts recent(file);
  EXPECT_TRUE(recent.Entries().empty());
  for (int i = 1; i <= 9; ++i)
    recent.Use(Port(i));
  recent.Use(Port(5));         // used again: moves up, no second entry
  recent.Use(TPortAddress(3)); // a local port is not a network port to remember
  const QStringList expected = {"rfc2217://box:5", "rfc2217://box:9", "rfc2217://box:8",
                                "rfc2217://box:7", "rfc2217://box:6", "rfc2217://box:4",
                                "rfc2217://box:3", "rfc2217://box:2"};
  EXPECT_EQ(Names(recent.Entries()), expected);
  EXPECT_EQ(Names(TRecentNetworkPorts(file).Entries()), expected) << "read back from the file";
}

// The file is anyone's to edit: only network addresses count, each once, eight at most, and a
// huge file is not read beyond its first kilobytes.
TEST(RecentNetworkPortsTest, HostileFileGivesOnlyValidAddresses) {
  const QByteArray text = "rfc2217://a:1\n"
                          "COM3\n"
                          "rfc2217://evil\x1b]0;x\x07:2\n"
                          "  rfc2217://b:2  \r\n"
                          "rfc2217://a:1\n"
                          "rfc2217://c:99999\n"
                          "http://d:80\n"
                          "rfc2217://[::1]:7\n";
  EXPECT_EQ(Names(ParseRecentNetworkPorts(text)),
            (QStringList{"rfc2217://a:1", "rfc2217://b:2", "rfc2217://[::1]:7"}));

  QByteArray many;
  for (int i = 1; i <= 20; ++i)
    many += "rfc2217://h:" + QByteArray::number(i) + '\n';
  EXPECT_EQ(ParseRecentNetworkPorts(many).size(), 8U);

  const QByteArray huge = QByteArray(1 << 20, 'x') + "\nrfc2217://late:1\n";
  EXPECT_TRUE(ParseRecentNetworkPorts(huge).empty());
}

TEST(RecentNetworkPortsTest, ListThatCannotBeSavedIsKeptForTheSession) {
  QTemporaryDir dir;
  // A folder where the file should be: the save fails.
  const QString file = dir.filePath(QStringLiteral("Netzwerkschnittstellen"));
  ASSERT_TRUE(QDir().mkpath(file));
  TRecentNetworkPorts recent(file);
  EXPECT_THROW(recent.Use(Port(1)), ECouldNotSaveFile);
  EXPECT_EQ(Names(recent.Entries()), QStringList{"rfc2217://box:1"});
}

} // namespace
