#pragma once

#include "device/SerialPlatform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The platform calls a TFakeSerialPlatform records.
enum TFakeSerialCallKind : std::uint8_t {
  fcOpen,
  fcClose,
  fcGetLineSettings,
  fcSetLineSettings,
  fcSetReadTimeout,
  fcSetModemLine,
  fcPurgeInput,
  fcRead,
  fcWrite,
  fcProbeDevice,
};

// One recorded platform call with its arguments and what the fake answered.
struct TFakeSerialCall {
  TFakeSerialCallKind Kind = fcOpen;
  TSerialPlatform::THandle Handle = TSerialPlatform::InvalidHandle; // the handle opened, for fcOpen
  std::string Path;                                                 // fcOpen, fcProbeDevice
  TSerialLineSettings Settings;                                     // fcSetLineSettings
  int TimeoutMs = 0;                                                // fcSetReadTimeout
  TSerialModemLine Line = mlRTS;                                    // fcSetModemLine
  bool On = false;                                                  // fcSetModemLine
  std::size_t Count = 0;                // fcRead: bytes asked for; fcWrite: bytes reported written
  std::vector<std::uint8_t> Bytes;      // fcRead: bytes returned; fcWrite: bytes given
  int Error = 0;                        // the errno value answered, 0 for success
  TSerialDeviceState State = dsMissing; // fcProbeDevice: what the probe answered
};

// A reply byte to a command, or no reply at all (the read times out).
using TFakeReply = std::optional<std::uint8_t>;
inline constexpr TFakeReply NoReply = std::nullopt;

// An in-memory serial device for tests: records every platform call and answers each byte written
// with a scripted reply byte. For a byte written, the reply is taken from, in this order: the
// queue of that command byte (QueueReplies), the default of that command byte (SetDefaultReply),
// the responder (SetResponder); without any of them the byte gets no reply. Replies land in the
// receive buffer, which reads drain; a read that finds fewer bytes than asked returns what is
// there at once (a time-out, without waiting). Failures are injected per kind of call.
// All members are thread-safe, so a worker may use the fake while the test inspects it.
class TFakeSerialPlatform : public TSerialPlatform {
public:
  TFakeSerialPlatform();

  // --- scripting the device ---
  void QueueReplies(std::uint8_t command, const std::vector<TFakeReply> &replies);
  void SetDefaultReply(std::uint8_t command, TFakeReply reply);
  // The responder runs under the fake's lock: it must not call the fake.
  void SetResponder(std::function<TFakeReply(std::uint8_t command)> responder);
  // Forgets queued and default replies and the responder.
  void ClearReplies();
  // Replies still queued for a command.
  std::size_t QueuedReplies(std::uint8_t command) const;
  // Bytes that arrive without being asked for (noise on the line, a late reply).
  void QueueInput(const std::vector<std::uint8_t> &bytes);
  std::size_t PendingInput() const;
  // The settings the device reports before anyone changed them (and after each open).
  void SetDeviceSettings(const TSerialLineSettings &settings);
  TSerialLineSettings DeviceSettings() const;

  // --- devices ---
  // What a probe of a device path finds (dsFree for paths not named here, unless changed with
  // SetDefaultDeviceState). A missing device does not open (ENOENT), a taken one neither (EBUSY).
  void SetDeviceState(const std::string &devicePath, TSerialDeviceState state);
  void SetDefaultDeviceState(TSerialDeviceState state);
  // The device goes away as a pulled USB adapter does: every call on a handle opened on it fails
  // with EIO (a close still succeeds), a held read is let go, probes find it missing and opens
  // fail with ENOENT.
  void Unplug(const std::string &devicePath);
  // It is back: probes find it free and it opens again. Handles of before stay dead.
  void Plug(const std::string &devicePath);

  // --- failures ---
  // Every call of that kind fails with the errno value until it is set back to 0. For fcOpen
  // this refuses every open; ENOTTY for fcSetModemLine is a device without modem lines. A failed
  // fcClose still releases the handle, as close() does on Linux.
  void SetError(TFakeSerialCallKind kind, int error);
  // Only the next call of that kind fails.
  void FailNext(TFakeSerialCallKind kind, int error);
  // Opening this device path is refused (EBUSY), as if another program held it.
  void RefuseOpen(const std::string &devicePath);
  // Writes report this many bytes written (at most the count given) and only those bytes reach
  // the device; nullopt ends it.
  void SetShortWrite(std::optional<std::size_t> written);
  // While held, reads block until released (or the handle is closed): lets a test catch a
  // worker inside a read. WaitForHeldRead returns true once a read is blocked.
  void HoldReads(bool hold);
  // Starts holding reads once the command byte has been written this many more times: catches
  // the worker inside a given poll (command 12 begins each poll).
  void HoldReadsAfter(std::uint8_t command, int count);
  bool WaitForHeldRead(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // --- inspection ---
  std::vector<TFakeSerialCall> Calls() const;
  std::vector<TFakeSerialCall> CallsOf(TFakeSerialCallKind kind) const;
  std::size_t CallCount(TFakeSerialCallKind kind) const;
  void ClearCalls();
  // Every byte the device received by writes, in order (not cleared by ClearCalls).
  std::vector<std::uint8_t> Written() const;
  void ClearWritten();
  bool IsOpen(THandle handle) const;
  std::size_t OpenCount() const;
  // The modem line as last set through SetModemLine (false after each open).
  bool ModemLine(TSerialModemLine line) const;
  // The read time-out last set for a handle, -1 when none was set.
  int ReadTimeout(THandle handle) const;

  // --- TSerialPlatform ---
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
  // Called with the mutex held: the injected error for this call (0 for none), then records it.
  int TakeErrorLocked(TFakeSerialCallKind kind);
  int CheckHandleLocked(TFakeSerialCallKind kind, THandle handle);
  TFakeReply ReplyLocked(std::uint8_t command);

  mutable std::mutex FMutex;
  std::condition_variable FReadsChanged;
  std::vector<TFakeSerialCall> FCalls;
  std::map<std::uint8_t, std::deque<TFakeReply>> FQueued;
  std::map<std::uint8_t, TFakeReply> FDefaults;
  std::function<TFakeReply(std::uint8_t)> FResponder;
  std::deque<std::uint8_t> FInput;
  std::vector<std::uint8_t> FWritten;
  TSerialLineSettings FInitialSettings;
  TSerialLineSettings FSettings;
  std::map<TFakeSerialCallKind, int> FErrors;
  std::map<TFakeSerialCallKind, int> FNextErrors;
  std::set<std::string> FRefusedPaths;
  std::optional<std::size_t> FShortWrite;
  bool FHoldReads = false;
  std::optional<std::pair<std::uint8_t, int>> FHoldAfter;
  std::map<std::string, TSerialDeviceState> FDeviceStates;
  TSerialDeviceState FDefaultDeviceState = dsFree;
  int FHeldReads = 0;
  std::map<THandle, int> FOpen; // handle -> read time-out (-1: none set)
  std::map<THandle, std::string> FOpenPaths;
  std::set<THandle> FDeadHandles; // opened on a device that was unplugged since
  THandle FNextHandle = 100;
  bool FLines[2] = {false, false};
};
