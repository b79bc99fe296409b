/*
 * Loads the J2534 driver library at run time and passes calls on to it. A wrapper in pt names an
 * entry and its function type; Call takes the driver mutex, binds the library if necessary and
 * jumps through the stored pointer. All callers share one binding and one mutex, so a read that
 * blocks in the driver holds up every other driver call. The device list is filled through the
 * same wrappers and keeps its own copies of the texts it receives.
 */
#include "vehicle/PassThru.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "DynamicLibrary.h"
#include "ProgramFolder.h"

namespace arvil {

using namespace j2534;

namespace {

constexpr std::size_t kChoiceEntryLength = 34;  // characters of a device choice list entry

// The twenty-one entries in binding order: the fourteen standard functions,
// then the maker's seven extensions, the device enumeration last.
enum Entry : std::size_t {
  kOpen,
  kClose,
  kConnect,
  kDisconnect,
  kReadMsgs,
  kWriteMsgs,
  kStartPeriodicMsg,
  kStopPeriodicMsg,
  kStartMsgFilter,
  kStopMsgFilter,
  kSetProgrammingVoltage,
  kReadVersion,
  kGetLastError,
  kIoctl,
  kStandardCount,
  // The six extensions at 14 to 19 have no enumerator because nothing calls them; 14 + 6 = 20 is
  // the last index and makes kEntryCount 21.
  kGetNextLinqor = kStandardCount + 6,
  kEntryCount,
};
// BindLocked stores the symbol of name i in entry i, so this order must match the enum. A swapped
// pair would call a function through the wrong signature.
constexpr const char* kEntryNames[kEntryCount] = {
    "PassThruOpen",
    "PassThruClose",
    "PassThruConnect",
    "PassThruDisconnect",
    "PassThruReadMsgs",
    "PassThruWriteMsgs",
    "PassThruStartPeriodicMsg",
    "PassThruStopPeriodicMsg",
    "PassThruStartMsgFilter",
    "PassThruStopMsgFilter",
    "PassThruSetProgrammingVoltage",
    "PassThruReadVersion",
    "PassThruGetLastError",
    "PassThruIoctl",
    // Bound, never called.
    "PassThruReadLinqorConfig",
    "PassThruWriteLinqorConfig",
    "PassThruGetLinqorStatus",
    "PassThruSetLinqorLeds",
    "PassThruResetLinqor",
    "PassThruGetLinqorSerial",
    "PassThruGetNextLinqor",
};

// The driver mutex, taken in the order of asking: ReadThread holds it for
// every read of up to 30 ms and asks again at once, and a plain mutex could
// leave RequestThread waiting behind it indefinitely.
class FairMutex {
 public:
  // Draws a number and waits until it is served. If the holder has 4 and a waiter 5, a holder that
  // asks again gets 6 and comes after the waiter. A thread that already holds the lock must not
  // ask again, as it would wait for itself.
  void lock() {
    std::unique_lock g(m_);
    const std::uint64_t ticket = next_++;
    turn_.wait(g, [&] { return serving_ == ticket; });
  }
  void unlock() {
    std::lock_guard g(m_);
    ++serving_;
    // All waiters are woken because each waits for a different number; waking a single one might
    // pick a thread whose turn has not come and leave the right one asleep.
    turn_.notify_all();
  }

 private:
  // Guards the two counters only and is not held during a driver call, so other threads can still
  // draw their numbers meanwhile.
  std::mutex m_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0, serving_ = 0;
};

// The binding. One mutex serialises every driver call and guards the
// binding itself, so a wrapper that binds on demand never races an unbind.
struct Binding {
  FairMutex lock;
  talmik7::platform::DynamicLibrary library;
  std::array<void*, kEntryCount> entries{};
  // Kept apart from entries because a bound library may lack an extension, whose entry then stays
  // null.
  bool bound = false;
};
Binding& B() {
  static Binding b;
  return b;
}

// The caller must hold the lock, also for BindLocked. The pointers are cleared because they lead
// into a library that is no longer loaded.
void UnbindLocked(Binding& b) {
  b.bound = false;
  b.library.Free();
  b.entries.fill(nullptr);
}

// Always starts from an unbound state, so a second bind reloads the library. Returns 0, or 1 when
// the library does not load or a standard function is missing; a missing extension is tolerated.
int BindLocked(Binding& b) {
  UnbindLocked(b);
  if (!b.library.Load(DriverPath())) return 1;
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    b.entries[i] = b.library.Symbol(kEntryNames[i]);
    if (!b.entries[i] && i < kStandardCount) {
      // A library with only part of the standard functions is given back entirely, so no
      // half-filled table remains.
      UnbindLocked(b);
      return 1;
    }
  }
  b.bound = true;
  return 0;
}

// Calls entry `e` with the arguments under the driver mutex, binding first
// when the entry is empty; a driver that cannot be bound, or lacks this
// function, gives ERR_FAILED without a call.
template <class Fn, class... Args>
std::int32_t Call(Entry e, Args... args) {
  Binding& b = B();
  std::lock_guard g(b.lock);
  if (!b.entries[e]) {
    // Binding is tried only while nothing is bound. A bound library that lacks the entry fails at
    // once instead of being reloaded on every call. After UnbindDriver the next wrapper call
    // therefore loads the library again.
    if (!b.bound && BindLocked(b) != 0) return ERR_FAILED;
    if (!b.entries[e]) return ERR_FAILED;
  }
  // The cast takes Fn on trust, so each wrapper must pair an entry with its own function type; the
  // compiler cannot notice a mismatch.
  return reinterpret_cast<Fn>(b.entries[e])(args...);
}

// Longer text is cut to kDeviceTextSize - 1 characters and always terminated; a null source gives
// an empty string.
void CopyCut(char (&to)[kDeviceTextSize], const char* from) { std::snprintf(to, sizeof to, "%s", from ? from : ""); }

}  // namespace

const char* CodeName(std::int32_t code) {
  static constexpr const char* kNames[] = {
      "STATUS_NOERROR",           "ERR_NOT_SUPPORTED",
      "ERR_INVALID_CHANNEL_ID",   "ERR_INVALID_PROTOCOL_ID",
      "ERR_NULL_PARAMETER",       "ERR_INVALID_IOCTL_VALUE",
      "ERR_INVALID_FLAGS",        "ERR_FAILED",
      "ERR_DEVICE_NOT_CONNECTED", "ERR_TIMEOUT",
      "ERR_INVALID_MSG",          "ERR_INVALID_TIME_INTERVAL",
      "ERR_EXCEEDED_LIMIT",       "ERR_INVALID_MSG_ID",
      "ERR_DEVICE_IN_USE",        "ERR_INVALID_IOCTL_ID",
      "ERR_BUFFER_EMPTY",         "ERR_BUFFER_FULL",
      "ERR_BUFFER_OVERFLOW",      "ERR_PIN_INVALID",
      "ERR_CHANNEL_IN_USE",       "ERR_MSG_PROTOCOL_ID",
      "ERR_INVALID_FILTER_ID",    "ERR_NO_FLOW_CONTROL",
      "ERR_NOT_UNIQUE",           "ERR_INVALID_BAUDRATE",
  };
  // As an unsigned number a negative code becomes very large, so it misses the table and ends in
  // the last branch instead of indexing before the array.
  auto u = static_cast<std::uint32_t>(code);
  if (u < std::size(kNames)) return kNames[u];
  if (u == ERR_INVALID_DEVICE_ID) return "ERR_INVALID_DEVICE_ID";
  if (u == 26) return "?retval?";
  if (u < 0x10000) return "?J2534-1?";
  return "?J2534-2?";
}

std::string DriverPath() { return talmik7::platform::LibraryFile(kDriverFileName); }

int BindDriver() {
  std::lock_guard g(B().lock);
  return BindLocked(B());
}

void UnbindDriver() {
  std::lock_guard g(B().lock);
  UnbindLocked(B());
}

bool DriverBound() {
  std::lock_guard g(B().lock);
  return B().bound;
}

namespace pt {
std::int32_t Open(const char* name, std::uint32_t* deviceId) {
  return Call<PassThruOpenFn>(kOpen, static_cast<const void*>(name), deviceId);
}
std::int32_t Close(std::uint32_t deviceId) { return Call<PassThruCloseFn>(kClose, deviceId); }
std::int32_t Connect(std::uint32_t deviceId, std::uint32_t protocolId, std::uint32_t flags, std::uint32_t baud,
                     std::uint32_t* channelId) {
  return Call<PassThruConnectFn>(kConnect, deviceId, protocolId, flags, baud, channelId);
}
std::int32_t Disconnect(std::uint32_t channelId) { return Call<PassThruDisconnectFn>(kDisconnect, channelId); }
std::int32_t ReadMsgs(std::uint32_t channelId, PASSTHRU_MSG* msgs, std::uint32_t* numMsgs, std::uint32_t timeoutMs) {
  return Call<PassThruReadMsgsFn>(kReadMsgs, channelId, msgs, numMsgs, timeoutMs);
}
std::int32_t WriteMsgs(std::uint32_t channelId, const PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                       std::uint32_t timeoutMs) {
  return Call<PassThruWriteMsgsFn>(kWriteMsgs, channelId, msgs, numMsgs, timeoutMs);
}
std::int32_t StartPeriodicMsg(std::uint32_t channelId, const PASSTHRU_MSG* msg, std::uint32_t* msgId,
                              std::uint32_t intervalMs) {
  return Call<PassThruStartPeriodicMsgFn>(kStartPeriodicMsg, channelId, msg, msgId, intervalMs);
}
std::int32_t StartMsgFilter(std::uint32_t channelId, std::uint32_t type, const PASSTHRU_MSG* mask,
                            const PASSTHRU_MSG* pattern, const PASSTHRU_MSG* flowControl, std::uint32_t* filterId) {
  return Call<PassThruStartMsgFilterFn>(kStartMsgFilter, channelId, type, mask, pattern, flowControl, filterId);
}
std::int32_t StopMsgFilter(std::uint32_t channelId, std::uint32_t filterId) {
  return Call<PassThruStopMsgFilterFn>(kStopMsgFilter, channelId, filterId);
}
std::int32_t ReadVersion(std::uint32_t deviceId, char* firmware, char* driver, char* api) {
  return Call<PassThruReadVersionFn>(kReadVersion, deviceId, firmware, driver, api);
}
std::int32_t GetLastError(char* description) {
  // Cleared first, so the caller has a valid empty string even if the driver cannot be bound and
  // nothing is called.
  description[0] = '\0';
  return Call<PassThruGetLastErrorFn>(kGetLastError, description);
}
std::int32_t Ioctl(std::uint32_t id, std::uint32_t ioctlId, void* input, void* output) {
  return Call<PassThruIoctlFn>(kIoctl, id, ioctlId, input, output);
}
std::int32_t GetNextLinqor(char** name, std::uint32_t* number, char** address) {
  return Call<PassThruGetNextLinqorFn>(kGetNextLinqor, name, number, address);
}
}  // namespace pt

// Rebuilds the list from the driver's enumeration, so pointers obtained from At before this call
// become invalid. It returns 0 even if no device was found or the driver could not be bound;
// callers have to look at the list.
int DeviceList::Discover() {
  devices_.clear();
  pt::GetNextLinqor(nullptr, nullptr, nullptr);
  for (;;) {
    char* name = nullptr;
    char* address = nullptr;
    std::uint32_t number = 0;
    // The loop ends at the first failure or null name. An unbound driver gives ERR_FAILED here,
    // which also ends it.
    if (pt::GetNextLinqor(&name, &number, &address) != STATUS_NOERROR || !name) break;
    auto d = std::make_unique<PtDevice>();
    CopyCut(d->Vendor, "Quendal");
    CopyCut(d->Product, "Obrix-OBDII");
    CopyCut(d->Name, name);
    CopyCut(d->Address, address);
    d->Number = number;
    devices_.push_back(std::move(d));
  }
  return 0;
}

// The list keeps ownership of the device. An index past the end gives null, so an empty list needs
// no separate test.
const PtDevice* DeviceList::At(std::size_t index) const {
  return index < devices_.size() ? devices_[index].get() : nullptr;
}

// Entries follow the order of the devices, so entry i belongs to At(i). Use that index and not the
// text to find a device, since cut names may coincide.
std::vector<std::string> DeviceList::ChoiceEntries() const {
  std::vector<std::string> out;
  for (const auto& d : devices_) {
    std::string e = std::string(d->Product) + " " + d->Name;
    // An 11-character product text and the space take 12 of the 34 characters, which leaves 22 for
    // the device's name.
    if (e.size() > kChoiceEntryLength) e.resize(kChoiceEntryLength);
    out.push_back(e);
  }
  return out;
}

// The one list of the process, created on first use. The driver mutex covers the enumeration
// calls, not the list itself.
DeviceList& Devices() {
  static DeviceList list;
  return list;
}

}  // namespace arvil
