/*
 * Tests parsing of port text into a port address. The text is either a COM port number or name, or
 * an rfc2217 URL with host and TCP port. Each case gives input text and either the expected
 * address with its display name or no address. Every address that parses must give that name, and
 * the name must parse back to the same address. A second test checks that network addresses report
 * port number 0 and local ones their number.
 */
#include "device/PortAddress.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TParseCase {
  const char *Name;
  const char *Text;
  std::optional<TPortAddress> Expected;
  // Left empty for cases that must fail, since the name is compared only when parsing succeeds.
  const char *Shown = ""; // the parsed address's name, when it parses
};

TEST(PortAddressTest, ParsesWhatTheUserWrites) {
  const TParseCase cases[] = {
      {"number", "3", TPortAddress(3), "COM3"},
      {"name in any case", "com12", TPortAddress(12), "COM12"},
      {"leading zero", "03", std::nullopt},
      {"zero", "0", std::nullopt},
      {"host name", "rfc2217://pi.local:3000", TPortAddress::Network("pi.local", 3000),
       "rfc2217://pi.local:3000"},
      {"scheme in capitals", "RFC2217://box:1", TPortAddress::Network("box", 1), "rfc2217://box:1"},
      {"IPv4", "rfc2217://192.168.1.20:2001", TPortAddress::Network("192.168.1.20", 2001),
       "rfc2217://192.168.1.20:2001"},
      {"IPv6 in brackets", "rfc2217://[fe80::1]:2000", TPortAddress::Network("fe80::1", 2000),
       "rfc2217://[fe80::1]:2000"},
      {"IPv6 without brackets", "rfc2217://fe80::1:2000", std::nullopt},
      {"bad IPv6", "rfc2217://[fe80::zz]:2000", std::nullopt},
      {"no TCP port", "rfc2217://pi.local", std::nullopt},
      {"empty TCP port", "rfc2217://pi.local:", std::nullopt},
      {"TCP port 0", "rfc2217://pi.local:0", std::nullopt},
      {"TCP port too big", "rfc2217://pi.local:65536", std::nullopt},
      {"TCP port with sign", "rfc2217://pi.local:+5", std::nullopt},
      {"no host", "rfc2217://:2000", std::nullopt},
      {"path after the port", "rfc2217://pi.local:2000/x", std::nullopt},
      {"user part", "rfc2217://anna@pi.local:2000", std::nullopt},
      {"comma, which would split gensio's address", "rfc2217://a,b:2000", std::nullopt},
      {"control character", "rfc2217://pi\n.local:2000", std::nullopt},
      {"hyphen at a label's end", "rfc2217://pi-.local:2000", std::nullopt},
      {"other scheme", "tcp://pi.local:2000", std::nullopt},
  };
  for (const TParseCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<TPortAddress> parsed = TPortAddress::Parse(QString::fromUtf8(c.Text));
    ASSERT_EQ(parsed.has_value(), c.Expected.has_value());
    if (!parsed)
      continue;
    EXPECT_TRUE(*parsed == *c.Expected);
    EXPECT_EQ(parsed->Name().toStdString(), c.Shown);
    // What is shown and stored parses back to the same port.
    EXPECT_TRUE(TPortAddress::Parse(parsed->Name()) == parsed);
  }
}

// A network address has no COM number and reports 0, which no local port has, since "0" does not
// parse.
TEST(PortAddressTest, NetworkPortHasNoNumber) {
  const TPortAddress address = TPortAddress::Network("pi.local", 3000);
  EXPECT_TRUE(address.IsNetwork());
  EXPECT_EQ(address.Number(), 0);
  EXPECT_FALSE(TPortAddress(3).IsNetwork());
  EXPECT_EQ(TPortAddress(3).Number(), 3);
}

} // namespace
