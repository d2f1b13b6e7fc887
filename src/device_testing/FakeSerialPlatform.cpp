/*
 * Plays a serial device in memory behind the TSerialPlatform calls, with one mutex guarding all
 * state. Each call on a handle first passes CheckHandleLocked (unknown handle, then unplugged
 * handle, then an injected error), records itself in FCalls and only then acts. Write does most of
 * the work: each byte it accepts is appended to FWritten, may arm the read hold, and gets its
 * scripted reply from ReplyLocked pushed onto FInput, which Read drains. One condition variable,
 * FReadsChanged, wakes reads held by HoldReads when the hold, a close or an unplug changes, and
 * tells WaitForHeldRead that a read has blocked.
 */
#include "device_testing/FakeSerialPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

TFakeSerialPlatform::TFakeSerialPlatform() {
  // Deliberately unlike what the program wants, so that tests see every setting it changes.
  FSettings.BaudRate = 19200;
  FSettings.ByteSize = 7;
  FSettings.Parity = 2;
  FSettings.StopBits = 2;
  FSettings.Flags = SerialFlags::Binary | SerialFlags::OutxCtsFlow | SerialFlags::OutX |
                    SerialFlags::InX | SerialFlags::DtrControlEnabled |
                    SerialFlags::RtsControlHandshake;
}

// Appends after any replies still queued for this command. A NoReply entry in the list uses up one
// write of the command without answering it.
void TFakeSerialPlatform::QueueReplies(std::uint8_t command,
                                       const std::vector<TFakeReply> &replies) {
  std::lock_guard lock(FMutex);
  auto &queue = FQueued[command];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

// A default holds for every write of the command once its queue is empty. A default of NoReply
// silences the command, and the responder is then never asked for it.
void TFakeSerialPlatform::SetDefaultReply(std::uint8_t command, TFakeReply reply) {
  std::lock_guard lock(FMutex);
  FDefaults[command] = reply;
}

void TFakeSerialPlatform::SetResponder(std::function<TFakeReply(std::uint8_t)> responder) {
  std::lock_guard lock(FMutex);
  FResponder = std::move(responder);
}

// Leaves bytes already in the receive buffer alone, so replies to earlier writes can still be
// read.
void TFakeSerialPlatform::ClearReplies() {
  std::lock_guard lock(FMutex);
  FQueued.clear();
  FDefaults.clear();
  FResponder = nullptr;
}

std::size_t TFakeSerialPlatform::QueuedReplies(std::uint8_t command) const {
  std::lock_guard lock(FMutex);
  const auto found = FQueued.find(command);
  return found != FQueued.end() ? found->second.size() : 0;
}

// Appended behind any replies already waiting, so a read sees the bytes in the order they arrived.
void TFakeSerialPlatform::QueueInput(const std::vector<std::uint8_t> &bytes) {
  std::lock_guard lock(FMutex);
  FInput.insert(FInput.end(), bytes.begin(), bytes.end());
}

std::size_t TFakeSerialPlatform::PendingInput() const {
  std::lock_guard lock(FMutex);
  return FInput.size();
}

void TFakeSerialPlatform::SetDeviceSettings(const TSerialLineSettings &settings) {
  std::lock_guard lock(FMutex);
  FSettings = settings;
}

TSerialLineSettings TFakeSerialPlatform::DeviceSettings() const {
  std::lock_guard lock(FMutex);
  return FSettings;
}

void TFakeSerialPlatform::SetDeviceState(const std::string &devicePath, TSerialDeviceState state) {
  std::lock_guard lock(FMutex);
  FDeviceStates[devicePath] = state;
}

void TFakeSerialPlatform::SetDefaultDeviceState(TSerialDeviceState state) {
  std::lock_guard lock(FMutex);
  FDefaultDeviceState = state;
}

// Dead handles stay registered as open, so IsOpen stays true for them until the driver closes
// them.
void TFakeSerialPlatform::Unplug(const std::string &devicePath) {
  {
    std::lock_guard lock(FMutex);
    FDeviceStates[devicePath] = dsMissing;
    for (const auto &[handle, path] : FOpenPaths)
      if (path == devicePath)
        FDeadHandles.insert(handle);
  }
  // Notified after the lock is released. A read held on one of these handles wakes, finds its
  // handle dead and fails with EIO.
  FReadsChanged.notify_all();
}

// Does not revive dead handles: the driver must close and reopen to reach the device again.
void TFakeSerialPlatform::Plug(const std::string &devicePath) {
  std::lock_guard lock(FMutex);
  FDeviceStates[devicePath] = dsFree;
}

// A persistent error. FailNext takes precedence over it, so a FailNext of 0 lets exactly one call
// through while this error is set.
void TFakeSerialPlatform::SetError(TFakeSerialCallKind kind, int error) {
  std::lock_guard lock(FMutex);
  if (error == 0)
    FErrors.erase(kind);
  else
    FErrors[kind] = error;
}

// Consumed by the next call of this kind that reaches TakeErrorLocked. A call rejected earlier for
// an unknown or dead handle leaves it pending.
void TFakeSerialPlatform::FailNext(TFakeSerialCallKind kind, int error) {
  std::lock_guard lock(FMutex);
  FNextErrors[kind] = error;
}

void TFakeSerialPlatform::RefuseOpen(const std::string &devicePath) {
  std::lock_guard lock(FMutex);
  FRefusedPaths.insert(devicePath);
}

void TFakeSerialPlatform::SetShortWrite(std::optional<std::size_t> written) {
  std::lock_guard lock(FMutex);
  FShortWrite = written;
}

// Releasing wakes every held read, and each then reads whatever input is there.
void TFakeSerialPlatform::HoldReads(bool hold) {
  {
    std::lock_guard lock(FMutex);
    FHoldReads = hold;
  }
  FReadsChanged.notify_all();
}

// A count of 0 or less holds at once. Example: HoldReadsAfter(12, 2) lets the first write of 12
// pass and holds after the second, so the read that follows that write blocks. A later call
// replaces a pending one.
void TFakeSerialPlatform::HoldReadsAfter(std::uint8_t command, int count) {
  std::lock_guard lock(FMutex);
  if (count <= 0)
    FHoldReads = true;
  else
    FHoldAfter = std::make_pair(command, count);
}

// Returns true at once if a read is already held. False means the limit passed with no read
// blocked.
bool TFakeSerialPlatform::WaitForHeldRead(std::chrono::milliseconds limit) {
  std::unique_lock lock(FMutex);
  return FReadsChanged.wait_for(lock, limit, [this] { return FHeldReads > 0; });
}

// Returns a copy, so the test inspects a snapshot while a worker keeps calling.
std::vector<TFakeSerialCall> TFakeSerialPlatform::Calls() const {
  std::lock_guard lock(FMutex);
  return FCalls;
}

std::vector<TFakeSerialCall> TFakeSerialPlatform::CallsOf(TFakeSerialCallKind kind) const {
  std::lock_guard lock(FMutex);
  std::vector<TFakeSerialCall> result;
  std::copy_if(FCalls.begin(), FCalls.end(), std::back_inserter(result),
               [kind](const TFakeSerialCall &call) { return call.Kind == kind; });
  return result;
}

std::size_t TFakeSerialPlatform::CallCount(TFakeSerialCallKind kind) const {
  std::lock_guard lock(FMutex);
  return static_cast<std::size_t>(
      std::count_if(FCalls.begin(), FCalls.end(),
                    [kind](const TFakeSerialCall &call) { return call.Kind == kind; }));
}

void TFakeSerialPlatform::ClearCalls() {
  std::lock_guard lock(FMutex);
  FCalls.clear();
}

std::vector<std::uint8_t> TFakeSerialPlatform::Written() const {
  std::lock_guard lock(FMutex);
  return FWritten;
}

void TFakeSerialPlatform::ClearWritten() {
  std::lock_guard lock(FMutex);
  FWritten.clear();
}

bool TFakeSerialPlatform::IsOpen(THandle handle) const {
  std::lock_guard lock(FMutex);
  return FOpen.count(handle) != 0;
}

std::size_t TFakeSerialPlatform::OpenCount() const {
  std::lock_guard lock(FMutex);
  return FOpen.size();
}

bool TFakeSerialPlatform::ModemLine(TSerialModemLine line) const {
  std::lock_guard lock(FMutex);
  return FLines[line];
}

// Also -1 for a handle that is not open, closed handles included.
int TFakeSerialPlatform::ReadTimeout(THandle handle) const {
  std::lock_guard lock(FMutex);
  const auto found = FOpen.find(handle);
  return found != FOpen.end() ? found->second : -1;
}

// A one-shot FailNext error wins over the persistent SetError one and is removed when taken. 0
// means no injected error.
int TFakeSerialPlatform::TakeErrorLocked(TFakeSerialCallKind kind) {
  if (const auto next = FNextErrors.find(kind); next != FNextErrors.end()) {
    const int error = next->second;
    FNextErrors.erase(next);
    return error;
  }
  const auto always = FErrors.find(kind);
  return always != FErrors.end() ? always->second : 0;
}

// The order matters. An unknown handle gives EBADF and a dead one gives EIO before any injected
// error is looked at, so those cases do not consume a FailNext. Close is let through on a dead
// handle.
int TFakeSerialPlatform::CheckHandleLocked(TFakeSerialCallKind kind, THandle handle) {
  if (FOpen.count(handle) == 0)
    return EBADF;
  if (FDeadHandles.count(handle) != 0 && kind != fcClose)
    return EIO;
  return TakeErrorLocked(kind);
}

// Precedence is queue, then default, then responder. A command whose queue has run empty falls
// through to the next source. The responder runs under the lock.
TFakeReply TFakeSerialPlatform::ReplyLocked(std::uint8_t command) {
  if (const auto queued = FQueued.find(command);
      queued != FQueued.end() && !queued->second.empty()) {
    const TFakeReply reply = queued->second.front();
    queued->second.pop_front();
    return reply;
  }
  if (const auto fixed = FDefaults.find(command); fixed != FDefaults.end())
    return fixed->second;
  if (FResponder)
    return FResponder(command);
  return NoReply;
}

// Probes take no injected errors; the state answered is recorded with the call.
TSerialDeviceState TFakeSerialPlatform::ProbeDevice(const std::string &devicePath) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcProbeDevice;
  call.Path = devicePath;
  const auto found = FDeviceStates.find(devicePath);
  call.State = found != FDeviceStates.end() ? found->second : FDefaultDeviceState;
  FCalls.push_back(call);
  return call.State;
}

TSerialOpenResult TFakeSerialPlatform::Open(const std::string &devicePath) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcOpen;
  call.Path = devicePath;
  // Taken before the device checks. A pending injected error is used up by this open whatever the
  // device state, and it wins over ENOENT and EBUSY.
  call.Error = TakeErrorLocked(fcOpen);
  const auto state = FDeviceStates.find(devicePath);
  const TSerialDeviceState deviceState =
      state != FDeviceStates.end() ? state->second : FDefaultDeviceState;
  if (call.Error == 0 && deviceState == dsMissing)
    call.Error = ENOENT;
  if (call.Error == 0 && (deviceState == dsTaken || FRefusedPaths.count(devicePath) != 0))
    call.Error = EBUSY;
  if (call.Error == 0) {
    // Handles count up from 100 and are never reused, so a handle that was closed stays unknown
    // (EBADF).
    call.Handle = FNextHandle++;
    FOpen[call.Handle] = -1;
    FOpenPaths[call.Handle] = devicePath;
    // Each successful open drops both modem lines, whatever an earlier handle set.
    FLines[mlRTS] = false;
    FLines[mlDTR] = false;
  }
  FCalls.push_back(call);
  return {call.Handle, call.Error};
}

int TFakeSerialPlatform::Close(THandle handle) {
  int error;
  {
    std::lock_guard lock(FMutex);
    TFakeSerialCall call;
    call.Kind = fcClose;
    call.Handle = handle;
    // A dead handle closes without error. An unknown handle gives EBADF, and an injected fcClose
    // error is reported.
    call.Error = error = CheckHandleLocked(fcClose, handle);
    // Released whatever is reported, as close() does on Linux.
    FOpen.erase(handle);
    FOpenPaths.erase(handle);
    FDeadHandles.erase(handle);
    FCalls.push_back(call);
  }
  // Wakes a read held on the closed handle; it then fails with EBADF.
  FReadsChanged.notify_all();
  return error;
}

int TFakeSerialPlatform::GetLineSettings(THandle handle, TSerialLineSettings &settings) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcGetLineSettings;
  call.Handle = handle;
  call.Error = CheckHandleLocked(fcGetLineSettings, handle);
  if (call.Error == 0)
    settings = FSettings;
  FCalls.push_back(call);
  return call.Error;
}

int TFakeSerialPlatform::SetLineSettings(THandle handle, const TSerialLineSettings &settings) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcSetLineSettings;
  call.Handle = handle;
  call.Settings = settings;
  call.Error = CheckHandleLocked(fcSetLineSettings, handle);
  if (call.Error == 0)
    FSettings = settings;
  FCalls.push_back(call);
  return call.Error;
}

int TFakeSerialPlatform::SetReadTimeout(THandle handle, int milliseconds) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcSetReadTimeout;
  call.Handle = handle;
  call.TimeoutMs = milliseconds;
  call.Error = CheckHandleLocked(fcSetReadTimeout, handle);
  if (call.Error == 0)
    FOpen[handle] = milliseconds;
  FCalls.push_back(call);
  return call.Error;
}

int TFakeSerialPlatform::SetModemLine(THandle handle, TSerialModemLine line, bool on) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcSetModemLine;
  call.Handle = handle;
  call.Line = line;
  call.On = on;
  call.Error = CheckHandleLocked(fcSetModemLine, handle);
  if (call.Error == 0)
    FLines[line] = on;
  FCalls.push_back(call);
  return call.Error;
}

int TFakeSerialPlatform::PurgeInput(THandle handle) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcPurgeInput;
  call.Handle = handle;
  call.Error = CheckHandleLocked(fcPurgeInput, handle);
  if (call.Error == 0)
    FInput.clear();
  FCalls.push_back(call);
  return call.Error;
}

TSerialIoResult TFakeSerialPlatform::Read(THandle handle, void *buffer, std::size_t count) {
  std::unique_lock lock(FMutex);
  // Only open handles are held; a read on an unknown handle goes straight to EBADF.
  if (FHoldReads && FOpen.count(handle) != 0) {
    ++FHeldReads;
    // Lets WaitForHeldRead see the new count before this read goes to sleep.
    FReadsChanged.notify_all();
    FReadsChanged.wait(lock, [&] {
      return !FHoldReads || FOpen.count(handle) == 0 || FDeadHandles.count(handle) != 0;
    });
    --FHeldReads;
  }
  TFakeSerialCall call;
  call.Kind = fcRead;
  call.Handle = handle;
  call.Count = count;
  // Checked after the hold, so a read released by a close or an unplug reports EBADF or EIO and
  // takes no data.
  call.Error = CheckHandleLocked(fcRead, handle);
  TSerialIoResult result;
  if (call.Error == 0) {
    auto *bytes = static_cast<std::uint8_t *>(buffer);
    // Takes at most count bytes and never waits. Asking for 4 with 1 byte pending returns that 1
    // byte; with none pending it returns no bytes and no error.
    while (result.Count < count && !FInput.empty()) {
      bytes[result.Count++] = FInput.front();
      FInput.pop_front();
    }
    call.Bytes.assign(bytes, bytes + result.Count);
  }
  result.Error = call.Error;
  FCalls.push_back(call);
  return result;
}

TSerialIoResult TFakeSerialPlatform::Write(THandle handle, const void *buffer, std::size_t count) {
  std::lock_guard lock(FMutex);
  TFakeSerialCall call;
  call.Kind = fcWrite;
  call.Handle = handle;
  const auto *bytes = static_cast<const std::uint8_t *>(buffer);
  // Records every byte given, including those a short write then drops.
  call.Bytes.assign(bytes, bytes + count);
  call.Error = CheckHandleLocked(fcWrite, handle);
  TSerialIoResult result;
  if (call.Error == 0) {
    // Example: with SetShortWrite(2), a 5-byte write reports 2, and only the first two bytes reach
    // FWritten and get replies.
    result.Count = FShortWrite ? std::min(*FShortWrite, count) : count;
    for (std::size_t i = 0; i < result.Count; ++i) {
      FWritten.push_back(bytes[i]);
      // The hold is armed before this byte's reply is queued, so the reply waits in the buffer for
      // the read that blocks.
      if (FHoldAfter && FHoldAfter->first == bytes[i] && --FHoldAfter->second == 0) {
        FHoldAfter.reset();
        FHoldReads = true;
      }
      // Replies are added byte by byte, so a multi-byte write leaves its replies in the order of
      // the bytes written.
      if (const TFakeReply reply = ReplyLocked(bytes[i]))
        FInput.push_back(*reply);
    }
  }
  call.Count = result.Count;
  result.Error = call.Error;
  FCalls.push_back(call);
  return result;
}
