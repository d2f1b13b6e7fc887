#include "device/NetworkSerialPlatform.h"

#include "device/PortAddress.h"
#include "device/PosixSerialPlatform.h"
#include "device/Serial.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs.h>
#include <gensio/sergensio.h>
#include <list>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcNetworkPort, "klimo.port.network", QtInfoMsg)

namespace {

using TClock = std::chrono::steady_clock;

gensio_time TimeOf(std::chrono::nanoseconds span) {
  span = std::max(span, std::chrono::nanoseconds::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return gensio_time{seconds.count(), static_cast<int>((span - seconds).count())};
}

gensio_time Milliseconds(int ms) { return TimeOf(std::chrono::milliseconds(ms)); }

// The system's reason behind a gensio error of a connect, as the rest of the program reports
// reasons: an errno value, or for a name that did not resolve the getaddrinfo code.
int ConnectError(int error) {
  switch (error) {
  case GE_NOERR: return 0;
  case GE_CONNREFUSE: return ECONNREFUSED;
  case GE_TIMEDOUT: return ETIMEDOUT;
  case GE_HOSTDOWN: return EHOSTUNREACH;
  case GE_NOMEM: return ENOMEM;
  case GE_PERM: return EACCES;
  case GE_REMCLOSE: return ECONNRESET;
  case GE_INVAL: return EINVAL;
  case GE_NOTSUP: return EPROTONOSUPPORT;
  case GE_NAME_ERROR:
  case GE_NAME_INVALID: return EAI_NONAME;
  case GE_NAME_SERVER_FAILURE:
  case GE_NAME_NET_NOT_UP: return EAI_AGAIN;
  case GE_UNKNOWN_NAME_ERROR: return EAI_FAIL;
  default: return EIO;
  }
}

const char *LineName(TSerialModemLine line) { return line == mlDTR ? "DTR" : "RTS"; }

// The RFC 2217 codes of the line settings record's parity and stop bit codes.
constexpr unsigned int ParityCodes[] = {SERGENSIO_PARITY_NONE, SERGENSIO_PARITY_ODD,
                                        SERGENSIO_PARITY_EVEN, SERGENSIO_PARITY_MARK,
                                        SERGENSIO_PARITY_SPACE};
constexpr unsigned int StopBitCodes[] = {1, 3, 2}; // one, one and a half, two

// gensio writes to its socket without asking the system to spare the process the signal of a
// connection the server has closed (SIGPIPE, which ends a program that does not handle it). The
// signal is held back on this thread while gensio works and dropped if it came: the failed write
// reports the closed connection anyway. A SIGPIPE that was held back before is left alone.
class TBrokenPipeGuard {
public:
  TBrokenPipeGuard() {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &FPipe, &FBefore);
  }
  ~TBrokenPipeGuard() {
    if (!sigismember(&FBefore, SIGPIPE)) {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        const timespec none{};
        sigtimedwait(&FPipe, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
  }
  TBrokenPipeGuard(const TBrokenPipeGuard &) = delete;
  TBrokenPipeGuard &operator=(const TBrokenPipeGuard &) = delete;

private:
  sigset_t FPipe{};
  sigset_t FBefore{};
};

// Looks the host up on a thread of its own, so that a resolver that does not answer costs at
// most the time given (EAI_AGAIN then); the thread ends on its own once the resolver gives up.
// 0 when the name resolves, else the getaddrinfo code.
int LookUpWithin(const std::string &host, int ms) {
  // Done and Error are atomic besides the mutex, so that the hand-over does not rest on the
  // mutex alone: ThreadSanitizer did not see it through the timed wait below and reported the
  // plain fields as racing with the lookup thread's write on every run.
  struct TLookup {
    std::mutex Mutex;
    std::condition_variable Finished;
    std::atomic<bool> Done = false;
    std::atomic<int> Error = 0;
  };
  const auto lookup = std::make_shared<TLookup>();
  try {
    std::thread([lookup, host] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo *result = nullptr;
      int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
      if (result != nullptr)
        ::freeaddrinfo(result);
      // EAI_SYSTEM leaves its reason in errno, which dies with this thread.
      if (error == EAI_SYSTEM)
        error = EAI_FAIL;
      {
        const std::lock_guard lock(lookup->Mutex);
        lookup->Error = error;
        lookup->Done = true;
      }
      lookup->Finished.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    return EAI_MEMORY;
  }
  std::unique_lock lock(lookup->Mutex);
  if (!lookup->Finished.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return lookup->Done.load(); }))
    return EAI_AGAIN;
  return lookup->Error;
}

// gensio's default OS handler is one for the whole process, and without a wake-up signal only
// one thread at a time may run its events: one lock for all gensio work of all platforms.
std::mutex &GensioMutex() {
  static std::mutex mutex;
  return mutex;
}

// Requests to the server: the four line settings, then the two control lines.
enum TRequest : std::uint8_t { rqBaudRate, rqByteSize, rqParity, rqStopBits, rqDtr, rqRts };
const char *const RequestNames[] = {"baud rate", "data bits", "parity", "stop bits", "DTR", "RTS"};

// A connect, a close or a request to the server under way: gensio reports its end by a callback,
// which runs inside one of our waits, on the waiting thread.
struct TCompletion {
  gensio_os_funcs *OsFuncs = nullptr;
  gensio_waiter *Waiter = nullptr;
  bool Done = false;
  int Error = GE_NOERR;
};

void Complete(TCompletion &completion, int error) {
  completion.Error = error;
  completion.Done = true;
  gensio_os_funcs_wake(completion.OsFuncs, completion.Waiter);
}

void OpenDone(gensio * /*io*/, int error, void *data) {
  Complete(*static_cast<TCompletion *>(data), error);
}

void CloseDone(gensio * /*io*/, void *data) { Complete(*static_cast<TCompletion *>(data), 0); }

void RequestDone(sergensio * /*serial*/, int error, unsigned int /*value*/, void *data) {
  Complete(*static_cast<TCompletion *>(data), error);
}

// Waits until the completion is done or the time is up; true when done.
bool WaitFor(TCompletion &completion, int ms) {
  gensio_time timeout = Milliseconds(ms);
  while (!completion.Done)
    if (gensio_os_funcs_wait(completion.OsFuncs, completion.Waiter, 1, &timeout) == GE_TIMEDOUT)
      return completion.Done;
  return true;
}

// Events other than data (the server's modem and line state reports) are of no use to the
// driver; data goes to the synchronous reads.
int IgnoreEvents(gensio * /*io*/, void * /*user*/, int /*event*/, int /*error*/,
                 unsigned char * /*buffer*/, gensiods * /*count*/, const char *const * /*aux*/) {
  return GE_NOTSUP;
}

// Closes and frees a gensio within a bounded time; false when the close did not end in time.
// Then the completion record is left allocated, gensio might still report to it, and so might
// an open still under way.
bool CloseAndFree(gensio_os_funcs *osFuncs, gensio *io) {
  auto *completion = new TCompletion{osFuncs, gensio_os_funcs_alloc_waiter(osFuncs)};
  bool done = completion->Waiter == nullptr;
  if (!done && gensio_close(io, CloseDone, completion) == GE_NOERR)
    done = WaitFor(*completion, 1000);
  else
    done = true;
  gensio_free(io);
  if (done) {
    if (completion->Waiter != nullptr)
      gensio_os_funcs_free_waiter(osFuncs, completion->Waiter);
    delete completion;
  } else {
    qCDebug(lcNetworkPort) << "close did not end in time; its bookkeeping is left behind";
  }
  return done;
}

} // namespace

struct TNetworkSerialPlatform::TConnection {
  std::string Address;
  gensio *Io = nullptr;
  sergensio *Serial = nullptr;
  // Woken by the server's answers to line setting and control line requests.
  gensio_waiter *Waiter = nullptr;
  // The requests sent, kept until the connection is freed: an answer that comes after its wait
  // gave up still finds its record.
  std::list<TCompletion> Requests;
  // The descriptor that reserves the handle's number for this connection.
  int Reservation = -1;
  int ReadTimeoutMs = 0;
  // Once the server or the network ended the connection, every call answers EIO.
  bool Gone = false;
  // The server left a control line change unanswered: later ones are sent without waiting.
  bool ModemLinesUnanswered = false;
  // Whether the data bits, parity and stop bits were sent since the connect.
  bool FramingSent = false;
  TSerialLineSettings Settings;
};

TNetworkSerialPlatform::TNetworkSerialPlatform() = default;

TNetworkSerialPlatform::~TNetworkSerialPlatform() {
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  std::lock_guard connectionsLock(FConnectionsMutex);
  for (auto &[handle, connection] : FConnections)
    Release(*connection);
  FConnections.clear();
  // The default OS handler is the process's one: gensio hands out the same for every request,
  // so it is not freed here (a later platform would get it back freed).
}

bool TNetworkSerialPlatform::IsNetworkPath(const std::string &devicePath) {
  return devicePath.rfind(NetworkPortScheme, 0) == 0;
}

bool TNetworkSerialPlatform::Owns(THandle handle) const { return Find(handle) != nullptr; }

TNetworkSerialPlatform::TConnection *TNetworkSerialPlatform::Find(THandle handle) const {
  std::lock_guard lock(FConnectionsMutex);
  const auto found = FConnections.find(handle);
  return found == FConnections.end() ? nullptr : found->second.get();
}

int TNetworkSerialPlatform::EnsureOsFuncs() {
  if (FOsFuncs != nullptr)
    return GE_NOERR;
  // No wake-up signal: only the thread that holds the lock ever runs gensio's events.
  return gensio_default_os_hnd(0, &FOsFuncs);
}

TSerialDeviceState TNetworkSerialPlatform::ProbeDevice(const std::string & /*devicePath*/) {
  return dsMissing;
}

TSerialOpenResult TNetworkSerialPlatform::Open(const std::string &devicePath) {
  const std::optional<TPortAddress> address =
      TPortAddress::ParseNetwork(QString::fromStdString(devicePath));
  if (!address)
    return {InvalidHandle, ENOENT};
  const std::string gensioAddress = "telnet(rfc2217),tcp," + address->Host().toStdString() + "," +
                                    std::to_string(address->TcpPort());
  // Before the lock: a resolver that is slow to answer keeps no other port waiting.
  if (const int error = LookUpWithin(address->Host().toStdString(), ConnectTimeoutMs); error != 0) {
    qCDebug(lcNetworkPort).noquote()
        << QString::fromStdString(devicePath) << "not opened:" << ::gai_strerror(error);
    return {InvalidHandle, error};
  }

  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (const int error = EnsureOsFuncs(); error != GE_NOERR)
    return {InvalidHandle, ConnectError(error)};
  auto connection = std::make_unique<TConnection>();
  connection->Address = devicePath;
  // Resolves the name again, from the system's cache as a rule; a name that stopped resolving
  // since fails here.
  if (const int error =
          str_to_gensio(gensioAddress.c_str(), FOsFuncs, IgnoreEvents, nullptr, &connection->Io);
      error != GE_NOERR) {
    qCDebug(lcNetworkPort).noquote()
        << QString::fromStdString(devicePath) << "not opened:" << gensio_err_to_str(error);
    return {InvalidHandle, ConnectError(error)};
  }

  // On the heap: when a connect that timed out cannot be closed in time either, its callback
  // may still come, and the record must still be there.
  auto opened = std::make_unique<TCompletion>(
      TCompletion{FOsFuncs, gensio_os_funcs_alloc_waiter(FOsFuncs), false, GE_NOERR});
  if (opened->Waiter == nullptr) {
    gensio_free(connection->Io);
    return {InvalidHandle, ENOMEM};
  }
  const auto started = TClock::now();
  int error = gensio_open(connection->Io, OpenDone, opened.get());
  if (error == GE_NOERR) {
    if (!WaitFor(*opened, ConnectTimeoutMs)) {
      qCDebug(lcNetworkPort).noquote() << QString::fromStdString(devicePath)
                                       << "did not answer within" << ConnectTimeoutMs << "ms";
      if (CloseAndFree(FOsFuncs, connection->Io))
        gensio_os_funcs_free_waiter(FOsFuncs, opened->Waiter);
      else
        (void)opened.release();
      return {InvalidHandle, ETIMEDOUT};
    }
    error = opened->Error;
  }
  gensio_os_funcs_free_waiter(FOsFuncs, opened->Waiter);
  if (error == GE_NOERR)
    error = gensio_set_sync(connection->Io);
  connection->Serial = gensio_to_sergensio(connection->Io);
  if (error == GE_NOERR && connection->Serial == nullptr)
    error = GE_NOTSUP;
  if (error == GE_NOERR) {
    connection->Waiter = gensio_os_funcs_alloc_waiter(FOsFuncs);
    if (connection->Waiter == nullptr)
      error = GE_NOMEM;
  }
  int reason = ConnectError(error);
  if (error == GE_NOERR)
    reason = CheckSerialServer(*connection, TClock::now() - started);
  if (reason == 0) {
    connection->Reservation = ::eventfd(0, EFD_CLOEXEC);
    if (connection->Reservation < 0)
      reason = errno;
  }
  if (reason != 0) {
    qCDebug(lcNetworkPort).noquote()
        << QString::fromStdString(devicePath)
        << "not opened:" << (error != GE_NOERR ? gensio_err_to_str(error) : std::strerror(reason));
    Release(*connection);
    return {InvalidHandle, reason};
  }
  const THandle handle = connection->Reservation;
  std::lock_guard connectionsLock(FConnectionsMutex);
  FConnections.emplace(handle, std::move(connection));
  return {handle, 0};
}

// gensio's telnet connect waits a few seconds for the server's option negotiation and then
// opens all the same, so a server that accepts the connection and never says a word opens
// after that wait. Asking for the baud rate tells: a port server answers, any other server
// refuses the request at once, since it never agreed to RFC 2217. A refusal after such a
// silence is a server that did not answer.
int TNetworkSerialPlatform::CheckSerialServer(TConnection &connection,
                                              std::chrono::nanoseconds openTime) {
  const int error = Request(connection, rqBaudRate, 0);
  if (error == EPROTONOSUPPORT && openTime >= NegotiationSilence)
    return ETIMEDOUT;
  return error;
}

void TNetworkSerialPlatform::Release(TConnection &connection) {
  CloseAndFree(FOsFuncs, connection.Io);
  connection.Io = nullptr;
  // After the close no answer can come any more.
  if (connection.Waiter != nullptr)
    gensio_os_funcs_free_waiter(FOsFuncs, connection.Waiter);
  connection.Requests.clear();
  if (connection.Reservation >= 0)
    ::close(connection.Reservation);
}

int TNetworkSerialPlatform::Close(THandle handle) {
  std::unique_ptr<TConnection> connection;
  {
    std::lock_guard connectionsLock(FConnectionsMutex);
    const auto found = FConnections.find(handle);
    if (found == FConnections.end())
      return EBADF;
    connection = std::move(found->second);
    FConnections.erase(found);
  }
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  Release(*connection);
  return 0;
}

int TNetworkSerialPlatform::GetLineSettings(THandle handle, TSerialLineSettings &settings) {
  const TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return EBADF;
  settings = connection->Settings;
  return 0;
}

// Sends one line setting and waits, bounded, for the server's answer. A server that does not
// answer has at least been told: like a local driver that takes a setting silently.
int TNetworkSerialPlatform::Request(TConnection &connection, int kind, unsigned int value) {
  if (connection.Gone)
    return EIO;
  TCompletion &request =
      connection.Requests.emplace_back(TCompletion{FOsFuncs, connection.Waiter, false, GE_NOERR});
  int error = GE_NOERR;
  switch (kind) {
  case rqBaudRate: error = sergensio_baud(connection.Serial, value, RequestDone, &request); break;
  case rqByteSize:
    error = sergensio_datasize(connection.Serial, value, RequestDone, &request);
    break;
  case rqParity: error = sergensio_parity(connection.Serial, value, RequestDone, &request); break;
  case rqStopBits:
    error = sergensio_stopbits(connection.Serial, value, RequestDone, &request);
    break;
  case rqDtr: error = sergensio_dtr(connection.Serial, value, RequestDone, &request); break;
  default: error = sergensio_rts(connection.Serial, value, RequestDone, &request); break;
  }
  if (error != GE_NOERR) {
    connection.Requests.pop_back();
    return ConnectError(error);
  }
  // The answer comes in the same stream as the data, which gensio takes in only while reading
  // is on: on for the wait (what arrives meanwhile waits in the synchronous reader's queue),
  // off again after it, so a server that sends without being asked fills no memory.
  gensio_set_read_callback_enable(connection.Io, true);
  const bool answered = WaitFor(request, AcknowledgeTimeoutMs);
  gensio_set_read_callback_enable(connection.Io, false);
  if (!answered)
    return ETIMEDOUT;
  // Answered: the record is of no more use (a late answer is the only reason to keep one).
  const int answer = request.Error;
  connection.Requests.remove_if(
      [&request](const TCompletion &entry) { return &entry == &request; });
  return answer == GE_NOERR ? 0 : ConnectError(answer);
}

// Sends one line setting and waits, bounded, for the server's answer. A server that does not
// answer has at least been told: like a local driver that takes a setting silently.
int TNetworkSerialPlatform::SendLineChange(TConnection &connection, int setting,
                                           unsigned int value) {
  const int error = Request(connection, setting, value);
  if (error == ETIMEDOUT) {
    qCDebug(lcNetworkPort).noquote() << QString::fromStdString(connection.Address) << "left the"
                                     << RequestNames[setting] << value << "unanswered";
    return 0;
  }
  if (error != 0) {
    qCDebug(lcNetworkPort).noquote() << QString::fromStdString(connection.Address) << "refused the"
                                     << RequestNames[setting] << value;
    return connection.Gone ? EIO : EINVAL;
  }
  return 0;
}

int TNetworkSerialPlatform::SetLineSettings(THandle handle, const TSerialLineSettings &settings) {
  using namespace SerialFlags;
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return EBADF;
  const std::uint32_t dtrControl = (settings.Flags & DtrControlMask) >> 4;
  const std::uint32_t rtsControl = (settings.Flags & RtsControlMask) >> 12;
  // No flow control of any kind over the network: the driver never asks for it.
  if (settings.ByteSize < 5 || settings.ByteSize > 8 || settings.Parity > paSpace ||
      settings.StopBits > sbTwo || dtrControl > 1 || rtsControl > 1 ||
      (settings.Flags & (OutxCtsFlow | OutxDsrFlow | OutX | InX)) != 0)
    return EINVAL;
  TSerialLineSettings &current = connection->Settings;
  // The server's port starts with whatever framing its configuration gives: the first setting
  // sends every part, later ones only what changed.
  const auto change = [&](int setting, auto wanted, auto &held, unsigned int code) {
    if (wanted == held && connection->FramingSent)
      return 0;
    if (const int error = SendLineChange(*connection, setting, code); error != 0)
      return error;
    held = wanted;
    return 0;
  };
  int error = 0;
  if (settings.BaudRate != 0)
    error = change(rqBaudRate, settings.BaudRate, current.BaudRate, settings.BaudRate);
  if (error == 0)
    error = change(rqByteSize, settings.ByteSize, current.ByteSize, settings.ByteSize);
  if (error == 0)
    error = change(rqParity, settings.Parity, current.Parity, ParityCodes[settings.Parity]);
  if (error == 0)
    error =
        change(rqStopBits, settings.StopBits, current.StopBits, StopBitCodes[settings.StopBits]);
  if (error != 0)
    return error;
  connection->FramingSent = true;
  current.Flags = settings.Flags;
  return 0;
}

int TNetworkSerialPlatform::SetReadTimeout(THandle handle, int milliseconds) {
  if (milliseconds < 0)
    return EINVAL;
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return EBADF;
  connection->ReadTimeoutMs = milliseconds;
  return 0;
}

int TNetworkSerialPlatform::SetModemLine(THandle handle, TSerialModemLine line, bool on) {
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return EBADF;
  if (connection->Gone)
    return EIO;
  // The DTR and RTS codes are the same numbers: 1 on, 2 off.
  static_assert(SERGENSIO_DTR_ON == SERGENSIO_RTS_ON && SERGENSIO_DTR_OFF == SERGENSIO_RTS_OFF);
  const unsigned int code = on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF;
  if (connection->ModemLinesUnanswered) {
    // Told all the same: a server that acts without answering still gets the change.
    (line == mlDTR ? sergensio_dtr : sergensio_rts)(connection->Serial, code, nullptr, nullptr);
    return ENOTTY;
  }
  const int error = Request(*connection, line == mlDTR ? rqDtr : rqRts, code);
  if (error == 0 || connection->Gone)
    return error;
  // Like a local pseudo-terminal without modem lines: not an error, the state stays cached by
  // the port.
  connection->ModemLinesUnanswered = true;
  qCDebug(lcNetworkPort).noquote()
      << QString::fromStdString(connection->Address) << "did not confirm" << LineName(line)
      << (on ? "on" : "off") << "; control lines are set without waiting from now on";
  return ENOTTY;
}

int TNetworkSerialPlatform::PurgeInput(THandle handle) {
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return EBADF;
  if (connection->Gone)
    return EIO;
  // The server drops what its serial port received and not yet sent; what is already on its
  // way to us is dropped here. Bounded: a server that floods us is cut off after this much.
  sergensio_flush(connection->Serial, SERGIO_FLUSH_RCV_BUFFER);
  constexpr std::size_t PurgeLimit = std::size_t{64} * 1024;
  std::size_t dropped = 0;
  unsigned char scratch[512];
  while (dropped < PurgeLimit) {
    gensiods count = 0;
    gensio_time none{0, 0};
    const int error = gensio_read_s(connection->Io, &count, scratch, sizeof scratch, &none);
    if (error == GE_TIMEDOUT || (error == GE_NOERR && count == 0))
      return 0;
    if (error != GE_NOERR) {
      connection->Gone = true;
      return EIO;
    }
    dropped += count;
  }
  return 0;
}

TSerialIoResult TNetworkSerialPlatform::Read(THandle handle, void *buffer, std::size_t count) {
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return {0, EBADF};
  if (connection->Gone)
    return {0, EIO};
  auto *bytes = static_cast<unsigned char *>(buffer);
  std::size_t received = 0;
  const auto deadline = TClock::now() + std::chrono::milliseconds(connection->ReadTimeoutMs);
  while (received < count) {
    gensio_time timeout = TimeOf(deadline - TClock::now());
    gensiods got = 0;
    const int error =
        gensio_read_s(connection->Io, &got, bytes + received, count - received, &timeout);
    received += got;
    if (error == GE_TIMEDOUT)
      break;
    if (error != GE_NOERR) {
      qCDebug(lcNetworkPort).noquote() << QString::fromStdString(connection->Address)
                                       << "read failed:" << gensio_err_to_str(error);
      connection->Gone = true;
      return {received, EIO};
    }
    if (got == 0 && TClock::now() >= deadline)
      break;
  }
  return {received, 0};
}

TSerialIoResult TNetworkSerialPlatform::Write(THandle handle, const void *buffer,
                                              std::size_t count) {
  TConnection *connection = Find(handle);
  std::lock_guard lock(GensioMutex());
  const TBrokenPipeGuard pipeGuard;
  if (connection == nullptr)
    return {0, EBADF};
  if (connection->Gone)
    return {0, EIO};
  gensio_time timeout = Milliseconds(WriteTimeoutMs);
  gensiods sent = 0;
  const int error = gensio_write_s(connection->Io, &sent, buffer, count, &timeout);
  if (error == GE_TIMEDOUT)
    return {sent, sent == 0 ? ETIMEDOUT : 0};
  if (error != GE_NOERR) {
    qCDebug(lcNetworkPort).noquote() << QString::fromStdString(connection->Address)
                                     << "write failed:" << gensio_err_to_str(error);
    connection->Gone = true;
    return {sent, EIO};
  }
  return {sent, 0};
}

// --- TPortSerialPlatform -------------------------------------------------------------------

TPortSerialPlatform::TPortSerialPlatform(std::shared_ptr<TSerialPlatform> local,
                                         std::shared_ptr<TNetworkSerialPlatform> network)
    : FLocal(std::move(local)), FNetwork(std::move(network)) {}

TSerialPlatform &TPortSerialPlatform::For(THandle handle) const {
  return FNetwork->Owns(handle) ? static_cast<TSerialPlatform &>(*FNetwork) : *FLocal;
}

std::optional<std::string> TPortSerialPlatform::PortDevicePath(int number) {
  return FLocal->PortDevicePath(number);
}

TSerialDeviceState TPortSerialPlatform::ProbeDevice(const std::string &devicePath) {
  return TNetworkSerialPlatform::IsNetworkPath(devicePath) ? dsMissing
                                                           : FLocal->ProbeDevice(devicePath);
}

TSerialOpenResult TPortSerialPlatform::Open(const std::string &devicePath) {
  return TNetworkSerialPlatform::IsNetworkPath(devicePath) ? FNetwork->Open(devicePath)
                                                           : FLocal->Open(devicePath);
}

int TPortSerialPlatform::Close(THandle handle) { return For(handle).Close(handle); }

int TPortSerialPlatform::GetLineSettings(THandle handle, TSerialLineSettings &settings) {
  return For(handle).GetLineSettings(handle, settings);
}

int TPortSerialPlatform::SetLineSettings(THandle handle, const TSerialLineSettings &settings) {
  return For(handle).SetLineSettings(handle, settings);
}

int TPortSerialPlatform::SetReadTimeout(THandle handle, int milliseconds) {
  return For(handle).SetReadTimeout(handle, milliseconds);
}

int TPortSerialPlatform::SetModemLine(THandle handle, TSerialModemLine line, bool on) {
  return For(handle).SetModemLine(handle, line, on);
}

int TPortSerialPlatform::PurgeInput(THandle handle) { return For(handle).PurgeInput(handle); }

TSerialIoResult TPortSerialPlatform::Read(THandle handle, void *buffer, std::size_t count) {
  return For(handle).Read(handle, buffer, count);
}

TSerialIoResult TPortSerialPlatform::Write(THandle handle, const void *buffer, std::size_t count) {
  return For(handle).Write(handle, buffer, count);
}

std::shared_ptr<TSerialPlatform> DefaultSerialPlatform() {
  static const std::shared_ptr<TSerialPlatform> platform = std::make_shared<TPortSerialPlatform>(
      std::make_shared<TPosixSerialPlatform>(), std::make_shared<TNetworkSerialPlatform>());
  return platform;
}
