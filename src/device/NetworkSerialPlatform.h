#pragma once

#include "device/SerialPlatform.h"

#include <QLoggingCategory>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcNetworkPort)

struct gensio_os_funcs;

// Serial ports that a server on the network offers over RFC 2217 (ser2net, terminal servers),
// through gensio's telnet(rfc2217) over TCP. The device path is the port's address
// "rfc2217://HOST:PORT" (see TPortAddress).
//
// gensio runs its events only inside its own calls. Every call here takes one lock (one for the
// process, as gensio's OS handler is) for the whole of its gensio work, so exactly one thread
// drives gensio's event loop at any time: no
// wake-up signal between threads is needed (which a Qt program could not spare), and the
// blocking calls below fit the platform's call-and-wait interface. The box's protocol is one
// command at a time, so a single lock costs nothing in practice.
//
// Every wait is bounded: the name lookup and the connect each by ConnectTimeoutMs, reads by the
// port's read time-out, writes by WriteTimeoutMs, and the server's answer to a line setting or
// a control line change by AcknowledgeTimeoutMs. A server that leaves a control line change
// unanswered (ser2net on a pseudo-terminal does) is answered with ENOTTY, as a local
// pseudo-terminal answers: the line then simply is not there, and later changes are sent
// without waiting.
class TNetworkSerialPlatform : public TSerialPlatform {
public:
  static constexpr int ConnectTimeoutMs = 5000;
  static constexpr int WriteTimeoutMs = 5000;
  static constexpr int AcknowledgeTimeoutMs = 500;
  // A connect that took this long heard nothing from the server (see CheckSerialServer).
  static constexpr std::chrono::milliseconds NegotiationSilence{3000};

  TNetworkSerialPlatform();
  ~TNetworkSerialPlatform() override;
  TNetworkSerialPlatform(const TNetworkSerialPlatform &) = delete;
  TNetworkSerialPlatform &operator=(const TNetworkSerialPlatform &) = delete;

  // Whether a device path names a network port (one this platform opens).
  static bool IsNetworkPath(const std::string &devicePath);
  // Whether the handle is one of this platform's open connections.
  bool Owns(THandle handle) const;

  // A network port is never looked at without connecting: the free-port scan leaves it alone.
  TSerialDeviceState ProbeDevice(const std::string &devicePath) override;
  // Errors: the system's errno of the connect (ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ...),
  // ENOENT for a path that is no network address, and a negative getaddrinfo code (EAI_NONAME,
  // EAI_AGAIN, EAI_FAIL) for a name that did not resolve.
  TSerialOpenResult Open(const std::string &devicePath) override;
  int Close(THandle handle) override;
  int GetLineSettings(THandle handle, TSerialLineSettings &settings) override;
  int SetLineSettings(THandle handle, const TSerialLineSettings &settings) override;
  int SetReadTimeout(THandle handle, int milliseconds) override;
  int SetModemLine(THandle handle, TSerialModemLine line, bool on) override;
  int PurgeInput(THandle handle) override;
  // A connection that the server or the network closed answers EIO: the port is gone, as a
  // terminal that hung up.
  TSerialIoResult Read(THandle handle, void *buffer, std::size_t count) override;
  TSerialIoResult Write(THandle handle, const void *buffer, std::size_t count) override;

private:
  struct TConnection;
  // The connection of a handle, or nullptr. A connection stays until Close, and one handle is
  // used by one thread at a time, so it may be used after the look-up.
  TConnection *Find(THandle handle) const;
  int EnsureOsFuncs();
  // Sends a line setting or control line request and waits, bounded, for the server's answer:
  // 0, ETIMEDOUT when none came in time, or the error.
  int Request(TConnection &connection, int kind, unsigned int value);
  int SendLineChange(TConnection &connection, int setting, unsigned int value);
  // Whether the server behind a fresh connection offers a serial port: 0, or the reason.
  int CheckSerialServer(TConnection &connection, std::chrono::nanoseconds openTime);
  // Closes the connection's gensio and frees what belongs to it; under the gensio lock.
  void Release(TConnection &connection);

  // gensio's OS handler, used under the process's gensio lock (see above).
  gensio_os_funcs *FOsFuncs = nullptr;
  // Held only to look up or change the connections: a local port's call asks for it and must
  // not wait for a network read.
  mutable std::mutex FConnectionsMutex;
  std::map<THandle, std::unique_ptr<TConnection>> FConnections;
};

// The local termios platform, with network ports routed to TNetworkSerialPlatform: what every
// port uses unless a test gives it another.
class TPortSerialPlatform : public TSerialPlatform {
public:
  TPortSerialPlatform(std::shared_ptr<TSerialPlatform> local,
                      std::shared_ptr<TNetworkSerialPlatform> network);

  std::optional<std::string> PortDevicePath(int number) override;
  TSerialDeviceState ProbeDevice(const std::string &devicePath) override;
  TSerialOpenResult Open(const std::string &devicePath) override;
  int Close(THandle handle) override;
  int GetLineSettings(THandle handle, TSerialLineSettings &settings) override;
  int SetLineSettings(THandle handle, const TSerialLineSettings &settings) override;
  int SetReadTimeout(THandle handle, int milliseconds) override;
  int SetModemLine(THandle handle, TSerialModemLine line, bool on) override;
  int PurgeInput(THandle handle) override;
  TSerialIoResult Read(THandle handle, void *buffer, std::size_t count) override;
  TSerialIoResult Write(THandle handle, const void *buffer, std::size_t count) override;

private:
  TSerialPlatform &For(THandle handle) const;

  std::shared_ptr<TSerialPlatform> FLocal;
  std::shared_ptr<TNetworkSerialPlatform> FNetwork;
};
