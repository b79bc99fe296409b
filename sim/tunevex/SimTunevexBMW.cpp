/*
 * Buffers the bytes of incoming reports in stream_, takes whole commands, blocks and loader
 * records off its front, and pushes the answers back. OnOutputReport appends and Handle consumes
 * one unit per pass, calling itself until what is left is empty or incomplete. A write command
 * sends no answer: it sets expecting_ and writeCode_, and the next bytes of that count are its
 * block. stateMutex_ guards the stream and the module, and is released before anything is sent.
 * Command 173 has to open the loader before 171 starts it; from then on bytes are read as records
 * until a good termination record.
 */
#include "SimTunevexBMW.h"

#include <algorithm>
#include <cstring>

#include "hid/HidLink.h"

namespace talmik7::sim {

namespace {
constexpr std::uint8_t kBmwDone = 0xFF;
constexpr std::size_t kTableSize = 288;

void PutBE(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Must run after the other bytes are set, since the last byte is computed from them.
template <std::size_t N>
void Seal(std::array<std::uint8_t, N>& block) {
  block[N - 1] = SimTunevexBMW::Checksum(block.data(), N - 1);
}

// The size of the block a one-byte command sends (in) or takes (out).
struct ByteCommand {
  std::uint8_t first, last;
  std::size_t size;
  bool toModule;
};
// Both ends of a range count, and the ranges do not overlap, so a code matches at most one entry.
constexpr ByteCommand kByteCommands[] = {
    {0, 5, kTableSize, false}, {6, 11, kTableSize, true}, {66, 66, 16, true}, {73, 73, 16, false},
    {82, 82, 14, false},       {83, 83, 24, true},        {84, 84, 12, true}, {98, 98, 16, false},
    {115, 115, 24, false},     {116, 116, 12, false},
};
}  // namespace

// The low byte of the sum, inverted, so the bytes and their check add up to 0xFF. For the identity
// 1 to 10 the sum is 55 and the check 200.
std::uint8_t SimTunevexBMW::Checksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(~sum);
}

SimTunevexBMW::SimTunevexBMW(std::string path)
    : SimHidDevice(std::move(path), kMakerVendorId, kProductId,
                   HidCaps{kReportLength, kReportLength, kBaudFeatureLength}) {
  module_.config[2] = 7;
  module_.config[7] = 1;
  PutBE(&module_.config[8], 7000);
  Seal(module_.config);
  // Steps of 22: 20, 42, 64 up to 174 at index 7. Index 8 would be 196 and is raised to 220 below.
  for (int i = 0; i < 9; ++i) module_.block24[i] = static_cast<std::uint8_t>(20 + 2 * i * 11);
  module_.block24[8] = 220;
  Seal(module_.block24);
  module_.moduleInfo[1] = 2;
  module_.moduleInfo[4] = 250;
  Seal(module_.moduleInfo);
  const char text[] = "BMWTVX";
  // Six bytes leave out the text's terminating zero, whose place the word at 6 takes.
  std::memcpy(module_.infoRecord.data(), text, 6);
  PutBE(&module_.infoRecord[6], 0x0102);
  Seal(module_.infoRecord);
  for (auto& t : module_.tables) t.assign(kTableSize, 128);
}

SimTunevexBMW::Module SimTunevexBMW::Get() const {
  std::lock_guard lock(stateMutex_);
  return module_;
}

std::vector<std::uint8_t> SimTunevexBMW::Commands() const {
  std::lock_guard lock(stateMutex_);
  return commands_;
}

// Reads module_ without locking, because Handle calls it with stateMutex_ already held; byte 9
// stays 0.
std::vector<std::uint8_t> SimTunevexBMW::LiveBlock() const {
  std::array<std::uint8_t, 14> b{};
  const Live& l = module_.live;
  PutBE(&b[0], l.afr100);
  b[2] = l.flags;
  PutBE(&b[3], l.periodA);
  PutBE(&b[5], l.periodB);
  b[7] = l.cellOut1;
  b[8] = l.cellOut0;
  b[10] = l.throttle;
  PutBE(&b[11], l.onTime);
  Seal(b);
  if (module_.badLiveChecksum) b[13] = static_cast<std::uint8_t>(b[13] + 1);
  return {b.begin(), b.end()};
}

// A 288-byte table goes out as four pushes of 61 bytes and one of 44. An empty reply pushes
// nothing.
void SimTunevexBMW::Send(const std::vector<std::uint8_t>& bytes) {
  const std::size_t chunk = kReportLength - 3;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    PushStream(
        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + chunk))));
}

void SimTunevexBMW::OnOutputReport(const std::vector<std::uint8_t>& report) {
  if (report.size() < 3) return;
  // Byte 2 holds the data count, cut to what really came: a count of 70 in a 64-byte report gives
  // 61.
  const std::size_t n = std::min<std::size_t>(report[2], report.size() - 3);
  {
    std::lock_guard lock(stateMutex_);
    stream_.insert(stream_.end(), report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(n));
  }
  Handle();
}

void SimTunevexBMW::Handle() {
  std::vector<std::uint8_t> reply;
  {
    std::lock_guard lock(stateMutex_);
    if (stream_.empty()) return;
    if (expecting_ > 0) {
      if (stream_.size() < static_cast<std::size_t>(expecting_)) return;
      std::vector<std::uint8_t> data(stream_.begin(), stream_.begin() + expecting_);
      stream_.erase(stream_.begin(), stream_.begin() + expecting_);
      expecting_ = 0;
      // The write codes are 6 to 11, 66, 83 and 84, so this test picks the table writes, and code
      // 6 fills slot 0. The blocks are kept as they came, check byte included.
      if (writeCode_ <= 11) {
        if (module_.garbleTableWrites) data[5] = static_cast<std::uint8_t>(data[5] ^ 1);
        module_.tables[writeCode_ - 6] = data;
      } else if (writeCode_ == 66) {
        std::copy(data.begin(), data.end(), module_.config.begin());
      } else if (writeCode_ == 83) {
        std::copy(data.begin(), data.end(), module_.block24.begin());
      } else if (writeCode_ == 84) {
        std::copy(data.begin(), data.end(), module_.infoRecord.begin());
      }
    } else {
      const std::uint8_t code = stream_[0];
      // While records are being loaded no byte is taken for a command, even if its value equals a
      // command code.
      if (module_.loader == Module::Loader::Loading) {
        if (!HandleRecord(reply)) return;
      } else if (code == 170 || code == 171 || code == 173) {  // the four-byte commands this module answers here
        // Leaves the code byte in the stream, so the next report resumes the same command.
        if (stream_.size() < 4) return;
        const std::uint8_t a1 = stream_[1], a2 = stream_[2];
        stream_.erase(stream_.begin(), stream_.begin() + 4);
        commands_.push_back(code);
        reply = FourByteCommand(code, a1, a2);
      } else {
        // A code found in no entry of kByteCommands is still logged and dropped, without an
        // answer.
        stream_.erase(stream_.begin());
        commands_.push_back(code);
        for (const ByteCommand& c : kByteCommands) {
          if (code < c.first || code > c.last) continue;
          if (c.toModule) {
            expecting_ = static_cast<int>(c.size);
            writeCode_ = code;
          } else if (code <= 5) {
            reply = module_.tables[code];
          } else if (code == 73) {
            reply.assign(module_.moduleInfo.begin(), module_.moduleInfo.end());
          } else if (code == 82) {
            reply = LiveBlock();
          } else if (code == 98) {
            reply.assign(module_.config.begin(), module_.config.end());
          } else if (code == 115) {
            reply.assign(module_.block24.begin(), module_.block24.end());
          } else if (code == 116) {
            reply.assign(module_.infoRecord.begin(), module_.infoRecord.end());
          }
        }
      }
    }
  }
  // Sent outside the lock's scope; the call after it locks stateMutex_ again, which a std::mutex
  // held by the same thread does not allow. That recursion ends because each pass reaching this
  // point has removed at least one byte.
  Send(reply);
  Handle();
}

// Command 170 gets 13 bytes: the complement 0x55, ten identity bytes, their check 200 and 0xFF. A
// refused 173 or 171 gets its own code back and leaves the loader state as it was.
std::vector<std::uint8_t> SimTunevexBMW::FourByteCommand(std::uint8_t code, std::uint8_t a1, std::uint8_t a2) {
  const auto complement = static_cast<std::uint8_t>(~code);
  if (code == 170) {
    std::array<std::uint8_t, 11> identity{};
    std::copy(kIdentity.begin(), kIdentity.end(), identity.begin());
    identity[10] = Checksum(identity.data(), 10);
    std::vector<std::uint8_t> reply{complement};
    reply.insert(reply.end(), identity.begin(), identity.end());
    reply.push_back(kBmwDone);
    return reply;
  }
  if (code == 173) {
    // CRC-16/CCITT-FALSE of the identity, high byte first.
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : kIdentity) {
      crc = static_cast<std::uint16_t>(crc ^ (b << 8));
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    if (a1 != (crc >> 8) || a2 != (crc & 0xFF)) return {code};  // no complement: the loader stays closed
    module_.loader = Module::Loader::Open;
    return {complement};
  }
  // 171: the loader starts taking records.
  if (module_.loader != Module::Loader::Open || a1 != kIdentity[2] || a2 != kIdentity[6]) return {code};
  module_.loader = Module::Loader::Loading;
  return {complement};
}

bool SimTunevexBMW::HandleRecord(std::vector<std::uint8_t>& reply) {
  // [type][count][count bytes: address, data, checksum]
  if (stream_.size() < 2 || stream_.size() < 2u + stream_[1]) return false;
  const std::size_t size = 2u + stream_[1];
  std::vector<std::uint8_t> record(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(size));
  stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(size));
  // An unanswered record is dropped before it is kept, so it does not count towards refuseRecord.
  if (module_.silentRecords > 0) {
    --module_.silentRecords;
    return true;
  }
  // The check covers the count, address and data, not the type. The bytes 9, 3, 0, 0, 252 pass,
  // since the sum is 3 and its complement 252, and being of type 9 they end the loader.
  unsigned sum = 0;
  for (std::size_t i = 1; i + 1 < record.size(); ++i) sum += record[i];
  const bool good = record.size() >= 3 && static_cast<std::uint8_t>(~sum) == record.back();
  const bool refused = static_cast<int>(module_.records.size()) == module_.refuseRecord || !good;
  // Refused records are kept too, so one sent again has the next index and refuseRecord does not
  // hit it twice.
  module_.records.push_back(record);
  reply.push_back(refused ? '!' : '.');
  if (!refused && record[0] >= 7 && record[0] <= 9) {
    module_.loader = Module::Loader::Closed;  // the new program starts
    ++module_.programStarts;
  }
  return true;
}

}  // namespace talmik7::sim
