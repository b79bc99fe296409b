// A simulated dyno CPU box on a pseudo-terminal. It answers the box's
// one-letter commands with their fixed-length replies, from data the test
// supplies: the information block, the module slots and their identities,
// the box clock, analog readings and buffered samples, timer periods, pulse
// counts, tick lengths and buffered periods, and the replies of bus modules
// (by default a bus packet is echoed). Every byte received is logged, and
// so is every complete request, so tests can check masks and bus packets.
// It can also be told to go silent, answer late, send short replies or
// garbage, and to leave a number of pings unanswered.
//
// Channels are the box-wide channel numbers that travel in the requests.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SerialPeer.h"

namespace talmik7::sim {

class SimCpuBox : public SerialPeer {
 public:
  static constexpr std::size_t kInfoBlockSize = 114;
  static constexpr std::size_t kClockTextSize = 14;
  // A request whose bytes stop coming is dropped after this long.
  static constexpr int kRequestGapMs = 100;

  struct Request {
    std::vector<std::uint8_t> bytes;  // the whole request, command letter first
    char Letter() const { return bytes.empty() ? '\0' : static_cast<char>(bytes[0]); }
  };

  // Replies to a bus packet: given the address byte, the command byte and the
  // payload, returns the reply; it is cut or zero-padded to the payload's length.
  // It runs on the box's thread with the box locked: it must not call the box.
  using BusHandler =
      std::function<std::vector<std::uint8_t>(std::uint8_t address, std::uint8_t command,
                                              const std::vector<std::uint8_t>& payload)>;

  // A box with firmware 2.0, serial number 1234, built "2004-06-15", no
  // modules (first module byte 1, highest slot 0) and a clock that shows the
  // time of day as "00YYMMDDhhmmss".
  SimCpuBox();
  ~SimCpuBox() override;

  // ---- what the box holds ----
  void SetInfoBlock(const std::array<std::uint8_t, kInfoBlockSize>& block);
  std::array<std::uint8_t, kInfoBlockSize> InfoBlock() const;
  void SetFirmware(std::uint16_t version);    // info block bytes 60-61
  void SetSerialNumber(std::uint16_t serial);  // bytes 28-29
  void SetBuildDate(const std::string& text);  // zero-terminated from byte 30
  // The reply to "?".
  void SetModuleBytes(std::uint8_t first, std::uint8_t highestSlot);
  // The identity a slot gives to "Q": type id and revision. A list gives one
  // answer per query, the last one repeated.
  void SetModule(std::uint8_t slot, std::uint8_t type, std::uint8_t revision);
  void SetModuleAnswers(std::uint8_t slot, std::vector<std::pair<std::uint8_t, std::uint8_t>> answers);
  // The reply to "D" (cut or padded with '0' to 14 characters).
  void SetClockText(const std::string& text);
  void SetCheckByte(std::uint8_t value);  // reply to "C"
  void SetResetByte(std::uint8_t value);  // reply to "R"

  // Analog channel: readings for "A" (one per request, the last repeated),
  // bit count for "n" (10 unless set), buffered readings for "g"/"f".
  void SetAnalog(std::uint8_t channel, std::vector<std::uint16_t> readings);
  void SetAnalogBits(std::uint8_t channel, std::uint8_t bits);
  void SetAnalogBuffer(std::uint8_t channel, std::vector<std::uint16_t> readings);
  // Timer channel: latest period for "T", pulse count for "O" (cleared by
  // "o"), tick length in 50 ns steps for "N" (20 unless set), buffered
  // periods for "G"/"F".
  void SetPeriod(std::uint8_t channel, std::uint32_t ticks);
  void SetPulseCount(std::uint8_t channel, std::uint32_t count);
  void SetTickLength(std::uint8_t channel, std::uint32_t steps);
  void SetTimerBuffer(std::uint8_t channel, std::vector<std::uint32_t> periods);
  // Makes "g" (analog) or "G" (timer) report this count whatever is buffered;
  // "f"/"F" still send only what is buffered.
  void SetReportedCount(char letter, std::uint8_t channel, std::uint16_t count);

  void SetBusHandler(BusHandler handler);

  // ---- faults ----
  void SetSilent(bool silent);        // answers nothing
  void SetReplyDelay(int ms);         // waits before every reply
  void SetShortReplies(bool on);      // sends only the first half of every reply
  void SetGarbage(bool on);           // sends random bytes instead of every reply ("P" never gets ".")
  void IgnorePings(int count);        // the next `count` "P" requests get no reply
  void SetUnanswered(char letter, bool on);  // requests with this letter get no reply
  // Sends bytes nobody asked for, at once.
  void SendUnasked(const std::vector<std::uint8_t>& bytes);

  // ---- what the box saw ----
  std::vector<std::uint8_t> Received() const;
  std::vector<Request> Requests() const;
  // Requests with this command letter, in order.
  std::vector<Request> Requests(char letter) const;
  void ClearLog();
  // Waits until at least `count` complete requests were logged.
  bool WaitForRequests(std::size_t count, int timeoutMs) const;
  std::uint16_t TimerMask() const;   // last "X"
  std::uint16_t AnalogMask() const;  // last "x"
  bool Sampling() const;             // between "B" and "E"

 protected:
  void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) override;
  void OnIdle(TimePoint now) override;

 private:
  // Length of the request starting the pending bytes; 0 while unknown.
  std::size_t RequestLength() const;
  // Builds the reply to one complete request (under the lock).
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request, bool& replies);

  mutable std::mutex lock_;
  mutable std::condition_variable logged_;

  // Box contents.
  std::array<std::uint8_t, kInfoBlockSize> info_{};
  std::uint8_t firstModuleByte_ = 0;
  std::uint8_t highestSlot_ = 0;
  std::map<std::uint8_t, std::deque<std::pair<std::uint8_t, std::uint8_t>>> modules_;
  std::string clock_;
  std::uint8_t checkByte_ = 1;
  std::uint8_t resetByte_ = 'R';
  std::map<std::uint8_t, std::deque<std::uint16_t>> analog_;
  std::map<std::uint8_t, std::uint8_t> analogBits_;
  std::map<std::uint8_t, std::deque<std::uint16_t>> analogBuffer_;
  std::map<std::uint8_t, std::uint32_t> period_;
  std::map<std::uint8_t, std::uint32_t> pulses_;
  std::map<std::uint8_t, std::uint32_t> tickLength_;
  std::map<std::uint8_t, std::deque<std::uint32_t>> timerBuffer_;
  std::map<std::uint8_t, std::uint16_t> reportedAnalog_, reportedTimer_;
  std::map<std::uint8_t, std::uint16_t> lastAnalogCount_, lastTimerCount_;
  BusHandler bus_;

  // Faults.
  bool silent_ = false;
  int delayMs_ = 0;
  bool short_ = false;
  bool garbage_ = false;
  int pingsToIgnore_ = 0;
  std::set<char> unanswered_;
  std::mt19937 noise_{12345};

  // State the requests set.
  std::uint16_t timerMask_ = 0;
  std::uint16_t analogMask_ = 0;
  bool sampling_ = false;

  // Log and parser.
  std::vector<std::uint8_t> received_;
  std::vector<Request> requests_;
  std::vector<std::uint8_t> pending_;
  TimePoint lastByte_{};
};

}  // namespace talmik7::sim
