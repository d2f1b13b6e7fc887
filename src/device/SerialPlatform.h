#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The line settings record of a serial port.
struct TSerialLineSettings {
  std::uint32_t BaudRate = 0; // bits per second
  std::uint8_t ByteSize = 8;  // data bits, 5 to 8
  std::uint8_t Parity = 0;    // TParity code: none, odd, even, mark, space
  std::uint8_t StopBits = 0;  // TStopBits code: one, one and a half, two
  std::uint32_t Flags = 0;    // the flag word, see SerialFlags

  bool operator==(const TSerialLineSettings &) const = default;
};

// Bits of TSerialLineSettings::Flags. The layout is the one the rest of the program has always
// stored; a platform maps what it can onto its own line settings.
namespace SerialFlags {
inline constexpr std::uint32_t Binary = 0x0001;            // no end-of-file character: always on
inline constexpr std::uint32_t ParityCheck = 0x0002;       // check parity of received bytes
inline constexpr std::uint32_t OutxCtsFlow = 0x0004;       // CTS output flow control
inline constexpr std::uint32_t OutxDsrFlow = 0x0008;       // DSR output flow control
inline constexpr std::uint32_t DtrControlMask = 0x0030;    // 0 disabled, 1 enabled, 2 handshake
inline constexpr std::uint32_t DtrControlEnabled = 0x0010; // DTR on
inline constexpr std::uint32_t DsrSensitivity = 0x0040;    // ignore bytes while DSR is low
inline constexpr std::uint32_t TxContinueOnXoff = 0x0080;
inline constexpr std::uint32_t OutX = 0x0100;              // XON/XOFF on output
inline constexpr std::uint32_t InX = 0x0200;               // XON/XOFF on input
inline constexpr std::uint32_t ErrorChar = 0x0400;         // replace bytes with parity errors
inline constexpr std::uint32_t Null = 0x0800;              // strip null bytes
inline constexpr std::uint32_t RtsControlMask = 0x3000;    // 0 disabled, 1 enabled, 2 handshake
inline constexpr std::uint32_t RtsControlEnabled = 0x1000; // RTS on
inline constexpr std::uint32_t RtsControlHandshake = 0x2000;
inline constexpr std::uint32_t AbortOnError = 0x4000;
} // namespace SerialFlags

// The two modem output lines the program drives.
enum TSerialModemLine : std::uint8_t { mlRTS = 0, mlDTR = 1 };

// Outcome of an open: a valid handle, or InvalidHandle with the errno value that refused it.
struct TSerialOpenResult {
  int Handle = -1;
  int Error = 0;
};

// Outcome of a read or write: the bytes moved and 0, or an errno value when the call failed.
struct TSerialIoResult {
  std::size_t Count = 0;
  int Error = 0;
};

// What a look at a device finds without opening it.
enum TSerialDeviceState : std::uint8_t {
  dsMissing = 0, // no such device, or a device node without hardware behind it
  dsFree = 1,    // there, and nothing shows that another program holds it
  dsTaken = 2,   // there, and held: a lock on the device or a live UUCP lock file
};

// The operating system's serial interface as the port class needs it. Every operation reports
// failure as an errno value (0 = success) so that callers decide by error code, never by text.
// An implementation must allow calls on different handles from different threads at once.
class TSerialPlatform {
public:
  using THandle = int;
  static constexpr THandle InvalidHandle = -1;

  virtual ~TSerialPlatform() = default;

  // The device behind port number n: by default the ports directory's entry COMn, else the fixed
  // table (see ComPortDevicePath). Nothing when the number names no device.
  virtual std::optional<std::string> PortDevicePath(int number);
  // Looks at a device without opening it. Opening a tty raises DTR and RTS and closing it drops
  // them again, which would disturb whatever is attached; so the free-port scan only looks. The
  // exclusive Open below stays the final word.
  virtual TSerialDeviceState ProbeDevice(const std::string &devicePath) = 0;

  // Opens an existing device for reading and writing, exclusively: a device that another
  // program (or another handle of ours) holds is refused. The hold is visible to others the way
  // ProbeDevice looks for it.
  virtual TSerialOpenResult Open(const std::string &devicePath) = 0;
  // The handle is released even when an error is reported (as close() does on Linux). Output not
  // yet sent is dropped, so a close never waits for a device that does not take it.
  virtual int Close(THandle handle) = 0;
  virtual int GetLineSettings(THandle handle, TSerialLineSettings &settings) = 0;
  virtual int SetLineSettings(THandle handle, const TSerialLineSettings &settings) = 0;
  // Total time-out of one read in milliseconds: a read returns as soon as the requested count
  // has arrived, or after this time with whatever arrived. Writes have a fixed time limit of the
  // platform's own instead.
  virtual int SetReadTimeout(THandle handle, int milliseconds) = 0;
  // Asserts (on) or clears a modem line. ENOTTY: the device has no modem lines.
  virtual int SetModemLine(THandle handle, TSerialModemLine line, bool on) = 0;
  // Discards everything received but not yet read; the transmit side is left alone.
  virtual int PurgeInput(THandle handle) = 0;
  virtual TSerialIoResult Read(THandle handle, void *buffer, std::size_t count) = 0;
  // Returns once the system has taken all bytes, or on failure: ETIMEDOUT when the device took
  // nothing within the platform's write time limit.
  virtual TSerialIoResult Write(THandle handle, const void *buffer, std::size_t count) = 0;
};

// Errors with which the system says the device itself is gone: a terminal hung up (EIO), a USB
// adapter pulled out (ENXIO, ENODEV). Retrying on the same handle is of no use.
bool DeviceGoneError(int error);

// The termios platform of this machine, shared by every port that is not given another one.
std::shared_ptr<TSerialPlatform> DefaultSerialPlatform();
