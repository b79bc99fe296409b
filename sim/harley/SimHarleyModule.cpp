/*
 * Plays the USB module's side of the exchange, from output report to input reports. OnOutputReport
 * unpacks a command packet, logs it and, for a transmit command whose frame has a correct CRC,
 * hands the frame to Answer. Answer picks the replies from state_, and Packet wraps each one with
 * its CRC, header and checksum. Tests change state_ through Set and read the logs through copies,
 * all under mutex_, which OnOutputReport also holds until the replies are built.
 */
#include "SimHarleyModule.h"

#include "harley/HarleyPacket.h"
#include "hid/HidLink.h"

namespace talmik7::sim {

namespace {

// The module's own framing, kept apart from the program's code under test.
std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) {
  // Starts from all ones and inverts the result, with polynomial 0x1D: the CRC of SAE J1850 bus
  // frames.
  std::uint8_t crc = 0xFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x1D : crc << 1);
  }
  return static_cast<std::uint8_t>(~crc);
}
std::uint8_t CheckSum(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // The complement makes a whole packet, checksum included, add up to 0xFF modulo 256.
  return static_cast<std::uint8_t>(~sum);
}

constexpr std::uint8_t kEcm = harley::kEcm, kTester = harley::kTester, kTssm = harley::kTssm;
constexpr std::uint8_t kEndStatus = 0x13;
constexpr std::uint8_t kCodeStatus = 0x20;
constexpr std::uint8_t kBroadcast = 0x28;  // physical bit clear
}  // namespace

SimHarleyModule::SimHarleyModule(std::string path, std::uint16_t productId)
    : SimHidDevice(std::move(path), kMakerVendorId, productId, HidCaps{kInputLength, kOutputLength, 0}) {}

SimHarleyModule::State SimHarleyModule::TypicalState() {
  State s;
  s.packets[0] = {0, 0, 0, 130, 100, 110};  // 0x11: battery 13.0 V, MAP raw 100, TPS raw 110
  s.packets[1] = {100, 0, 0, 0, 0, 150};    // 0x12: temperature raw 100, TPS V raw 150
  s.packets[2] = {40, 42, 0, 0, 30, 0};     // 0x13: advance 20 / 21 degrees, IAC 30
  s.packets[3] = {64, 72, 0, 0, 0, 0};      // 0x14: pulse widths 8 ms / 9 ms
  s.packets[4] = {135, 0, 0, 0, 0, 0};      // 0x15: air/fuel 13.5
  // Exactly twelve characters, the trailing space included; Answer sends them as two blocks of
  // six, "HD-ECM" and " 2007 ".
  const char* id = "HD-ECM 2007 ";
  for (std::size_t i = 0; i < s.identification.size(); ++i) s.identification[i] = static_cast<std::uint8_t>(id[i]);
  s.codes[0] = {0x0112};
  s.codes[1] = {0x0112, 0x4123};
  return s;
}

SimHarleyModule::State SimHarleyModule::Get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<std::uint16_t> SimHarleyModule::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::vector<std::uint8_t>> SimHarleyModule::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

int SimHarleyModule::Cleared() const {
  std::lock_guard lock(mutex_);
  return cleared_;
}

// Reads state_ without locking, so the caller must hold mutex_. The length counts the frame and
// its CRC, not the two closing bytes: a six-byte frame gives length 7 and a packet of 4 + 7 + 2 =
// 13 bytes.
std::vector<std::uint8_t> SimHarleyModule::Packet(std::vector<std::uint8_t> frame) const {
  std::vector<std::uint8_t> withCrc = frame;
  // The checksum is taken later, over the altered CRC, so badCrc alone still gives a packet with a
  // valid checksum.
  withCrc.push_back(static_cast<std::uint8_t>(Crc8(frame.data(), frame.size()) + (state_.badCrc ? 1 : 0)));
  const auto length = static_cast<std::uint8_t>(withCrc.size());
  std::vector<std::uint8_t> packet;
  packet.reserve(withCrc.size() + 6);
  for (std::uint8_t b : {std::uint8_t{0x05}, std::uint8_t{0x10}, length, std::uint8_t{0}}) packet.push_back(b);
  for (std::uint8_t b : withCrc) packet.push_back(b);
  packet.push_back(0);  // the further byte
  packet.push_back(static_cast<std::uint8_t>(CheckSum(packet) + (state_.badChecksum ? 1 : 0)));
  return packet;
}

// Takes the frame without its CRC, with mutex_ held. An empty result means silence on the bus.
std::vector<std::vector<std::uint8_t>> SimHarleyModule::Answer(const std::vector<std::uint8_t>& frame) {
  std::vector<std::vector<std::uint8_t>> out;
  if (frame.size() < 4 || state_.ecmSilent) return out;
  const std::uint8_t target = frame[1], service = frame[3];
  if (frame[0] == 0x8C && frame.size() == 5 && service == 0x20 && frame[4] == 0x8F) {
    out.push_back(Packet({0x8C, kTester, kEcm, 0x7F, 0x20, 0x8F}));  // the probe's refusal: the ECM is there
    return out;
  }
  if (frame[0] == 0xCC && service == 0x2A) {  // the poll of packets 0x11 to 0x15
    // The speed goes high byte first: 3000 RPM is 12000 quarters, 0x2EE0, sent as 0x2E 0xE0.
    out.push_back(Packet({kBroadcast, 0x1B, kEcm, 0x02, static_cast<std::uint8_t>(state_.rpmQuarters >> 8),
                          static_cast<std::uint8_t>(state_.rpmQuarters)}));
    for (std::size_t p = 0; p < state_.packets.size(); ++p) {
      std::vector<std::uint8_t> f{0xCC, kTester, kEcm, 0x6A, static_cast<std::uint8_t>(0x11 + p)};
      f.insert(f.end(), state_.packets[p].begin(), state_.packets[p].end());
      out.push_back(Packet(f));
    }
    return out;
  }
  if (frame[0] != 0xAC) return out;
  // Probe and poll have returned by now, so they don't use up the count.
  if (state_.ignoreRequests > 0) {
    --state_.ignoreRequests;
    return out;
  }
  const std::uint8_t source = target;  // the addressed module answers
  if (service == 0x3C && frame.size() >= 5) {
    const std::size_t from = frame[4] == 1 ? 0 : 6;
    std::vector<std::uint8_t> f{0xAC, kTester, source, 0x7C, frame[4]};
    f.insert(f.end(), state_.identification.begin() + static_cast<std::ptrdiff_t>(from),
             state_.identification.begin() + static_cast<std::ptrdiff_t>(from + 6));
    out.push_back(Packet(f));
  } else if (service == 0x2A) {
    out.push_back(Packet({0xAC, kTester, source, 0x6A, 0x10, 0, 0, 0, 0, 0, 0}));
  } else if (service == 0x19 && frame.size() >= 5) {
    // Lists 0 and 1 are the ECM's, 2 and 3 the TSSM's; 0x10 selects the first of a pair. A TSSM
    // request with another value reads list 3.
    const int list = (target == kTssm ? 2 : 0) + (frame[4] == 0x10 ? 0 : 1);
    for (std::uint16_t code : state_.codes[list])
      out.push_back(Packet({0xAC, kTester, source, 0x59, static_cast<std::uint8_t>(code >> 8),
                            static_cast<std::uint8_t>(code), kCodeStatus}));
    // Code 0 with the end status closes the list, so an empty list still gets one reply.
    out.push_back(Packet({0xAC, kTester, source, 0x59, 0, 0, kEndStatus}));
  } else if (service == 0x14) {
    for (auto& list : state_.codes) list.clear();
    ++cleared_;
    out.push_back(Packet({0xAC, kTester, source, 0x54}));
  }
  return out;
}

void SimHarleyModule::OnOutputReport(const std::vector<std::uint8_t>& report) {
  // A report id, the four header bytes and one more are the least that can be read below.
  if (report.size() < 6) return;
  const std::vector<std::uint8_t> packet(report.begin() + 1, report.end());
  const auto command = static_cast<std::uint16_t>(packet[0] | packet[1] << 8);
  const std::size_t length = static_cast<std::size_t>(packet[2] | packet[3] << 8);
  std::vector<std::vector<std::uint8_t>> answers;
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
    // The report may be longer than the packet, so only a minimum is checked: header, frame and
    // one byte after it. A frame under two bytes has nothing besides its CRC.
    if (command != harley::kCmdTransmit || packet.size() < 4 + length + 1 || length < 2) return;
    const std::vector<std::uint8_t> frame(packet.begin() + 4, packet.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    // Logged before the CRC check, so Frames also shows frames that get no answer.
    frames_.push_back(frame);
    if (Crc8(frame.data(), length - 1) != frame.back()) return;  // a bad frame never reaches the bus
    answers = Answer(std::vector<std::uint8_t>(frame.begin(), frame.end() - 1));
    if (state_.busy && !answers.empty()) answers.push_back({0, 0, 3, 0, 0, 0, harley::kStatusBusy, 0});
  }
  // The lock has been released here, so PushInput runs without mutex_ held by this method.
  for (std::vector<std::uint8_t>& a : answers) {
    a.insert(a.begin(), 0);  // report id
    PushInput(std::move(a));
  }
}

}  // namespace talmik7::sim
