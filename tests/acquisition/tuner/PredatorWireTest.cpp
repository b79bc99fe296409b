// The handheld tuner's wire: command frames and their acknowledgement, the
// data frames found in what arrives, the stream slots.
#include <gtest/gtest.h>

#include <deque>

#include "tuner/DiabloPredator.h"
#include "tuner/PredatorWire.h"

namespace talmik7::tuner {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the wire layer on bytes alone, without a real port. Frame and Join build what FrameReader
// is fed, in one read or several, and the tests compare the frames found and the bytes still held.
// Under PredatorWire a scripted device takes the port's place and counts writes, purges and reads,
// so the retry rules can be checked as numbers. A frame built here is 0x55, the length, the data,
// and the low byte of the sum of length and data: {2, 0x30} becomes 55 02 02 30 34.
Bytes Frame(const Bytes& data) {
  Bytes f{0x55, static_cast<std::uint8_t>(data.size())};
  std::uint8_t sum = f[1];
  for (auto b : data) {
    f.push_back(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  f.push_back(sum);
  return f;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PredatorWire, FramesAreFoundAfterGarbageDamageAndAcrossReads) {
  const Bytes a = Frame({1, 0x10, 0x20}), b = Frame({2, 0x30}), c = Frame({0x62, 0x00, 0x0C, 0x05});
  Bytes damaged = Frame({1, 0x11});
  // Turning over every bit of the checksum makes sure it is wrong: 02 + 01 + 11 gives 14 (hex),
  // and EB is sent.
  damaged.back() ^= 0xFF;
  struct Case {
    const char* what;
    std::vector<Bytes> reads;
    std::vector<Bytes> frames;
    std::size_t left;  // bytes kept for the next read
  };
  // The lengths 0xFD and 0xFE are 253 and 254, over the limit of 252, so those starts must be
  // given up at once; waiting for their data would hold back the good frame behind them.
  const Case cases[] = {
      {"garbage before a start byte", {Join({{0x00, 0x13, 0xFE}, a})}, {a}, 0},
      {"a damaged frame costs only itself", {Join({damaged, b})}, {b}, 0},
      {"a frame split across three reads",
       {Bytes(a.begin(), a.begin() + 1), Bytes(a.begin() + 1, a.begin() + 4), Join({Bytes(a.begin() + 4, a.end()), b})},
       {a, b},
       0},
      {"a false start byte inside the garbage", {Join({{0x55, 0xFD, 0x01}, c})}, {c}, 0},
      {"the start of a frame still arriving", {Join({a, Bytes(b.begin(), b.begin() + 2)})}, {a}, 2},
      {"a length beyond a frame's 252 bytes", {Join({{0x55, 0xFE}, a})}, {a}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FrameReader reader;
    std::vector<FrameRecord> records;
    std::uint32_t tick = 100;
    // One reader serves all reads of a case, since it carries the bytes of an unfinished frame
    // from one Feed to the next.
    for (const Bytes& r : k.reads) reader.Feed(r.data(), r.size(), tick++, records);
    ASSERT_EQ(records.size(), k.frames.size());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].bytes, k.frames[i]);
    EXPECT_EQ(reader.Fill(), k.left);
  }
}

// A whole buffer of bytes that hold no frame never stops the reading: the
// frame that follows is found (once the false starts before it have had the
// bytes to be found out).
TEST(PredatorWire, ABufferFullOfNothingIsLetGo) {
  FrameReader reader;
  std::vector<FrameRecord> records;
  // Each 0x55 is followed by 0x55 as its length, 85 data bytes and a checksum. The sum is 86 *
  // 0x55, whose low byte is 0x8E and not 0x55, so no frame is ever accepted.
  const Bytes noise(3 * kReceiveBufferSize, 0x55);  // start bytes whose frames never check
  reader.Feed(noise.data(), noise.size(), 1, records);
  EXPECT_TRUE(records.empty());
  EXPECT_LT(reader.Fill(), kReceiveBufferSize);
  // A false start with length 0x55 wants 88 bytes before it can be refused. The hundred zeros
  // supply them, so the reader gets past the leftover noise to the real frame.
  const Bytes f = Join({{0x00, 0x00, 0x00}, Frame({1, 7}), Bytes(100, 0x00)});
  reader.Feed(f.data(), f.size(), 2, records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tick, 2u);
}

TEST(PredatorWire, SlotsHoldFiveValueBytesAFrame) {
  // The checksum leaves out the command code: 02 + 12 + 34 = 48 (hex). Without data both the
  // length and the checksum are 0.
  EXPECT_EQ(CommandFrame(0x66, {0x12, 0x34}), (Bytes{0x66, 0x02, 0x12, 0x34, 0x48}));
  EXPECT_EQ(CommandFrame(0x44, {}), (Bytes{0x44, 0x00, 0x00}));
  const std::vector<StreamSlot> slots = AssignSlots({2, 2, 1, 4});
  ASSERT_EQ(slots.size(), 4u);
  // Sizes 2, 2 and 1 fill the first frame exactly, so the value of 4 bytes starts the second.
  // Frames count from 1, offsets from 0.
  const std::pair<int, int> expected[] = {{1, 0}, {1, 2}, {1, 4}, {2, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(slots[i].frame, expected[i].first) << i;
    EXPECT_EQ(slots[i].offset, expected[i].second) << i;
  }
  EXPECT_EQ(SlotLayout(4, 1), 0x69);  // ((4 + 1) << 3) | 0x40 | 1
}

// A byte-stream device that answers from a script and fails reads at once
// when the script is out.
class ScriptedDevice : public ComDevice {
 public:
  // The comma operator sets the flag and then returns 0, the success code; Close and Purge use the
  // same form.
  std::uint16_t Open(const std::string&, std::uint32_t) override { return open = 1, 0; }
  std::uint16_t Close() override { return open = 0, 0; }
  std::uint16_t SetBaudRate(std::uint32_t) override { return 0; }
  // Each call adds one entry, so the size of written is the number of frames sent.
  std::uint16_t Write(const void* b, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(b);
    written.emplace_back(p, p + n);
    return 0;
  }
  std::uint16_t Read(void*, std::size_t) override { return ComResult::kReadFailed; }
  std::uint16_t WriteByte(std::uint8_t b) override { return Write(&b, 1); }
  std::uint16_t ReadByte(std::uint8_t* b) override {
    // Counted before the script is looked at, so failed reads count as well.
    ++reads;
    if (answers.empty()) return ComResult::kReadFailed;
    *b = answers.front();
    answers.pop_front();
    return 0;
  }
  int BytesWaiting() override { return 0; }
  std::uint16_t SetDtr() override { return 0; }
  std::uint16_t ClearDtr() override { return 0; }
  std::uint16_t SetRts() override { return 0; }
  std::uint16_t ClearRts() override { return 0; }
  // Purging only counts and leaves the script alone; otherwise the answers laid out beforehand
  // would be lost before the command could read them.
  std::uint16_t Purge() override { return ++purges, 0; }
  int Idle() override { return 0; }

  std::vector<Bytes> written;
  std::deque<std::uint8_t> answers;
  int reads = 0, purges = 0;
};

TEST(PredatorWire, ACommandIsTriedTwiceAndItsAcknowledgementReadTenTimes) {
  struct Case {
    const char* what;
    std::deque<std::uint8_t> answers;
    std::uint16_t result;
    int writes, reads;
  };
  // A failed read is repeated up to ten times within a try, so silence costs 2 * 10 = 20 reads. A
  // wrong byte ends its try after one read, and the command is sent again.
  const Case cases[] = {
      {"acknowledged", {0xEE}, 0, 1, 1},
      {"never acknowledged", {}, ComResult::kReadFailed, 2, 20},
      {"a wrong acknowledgement twice", {0x11, 0x11}, kBadAck, 2, 2},
      {"wrong, then right", {0x11, 0xEE}, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDevice device;
    device.Open("x", 0);
    device.answers = c.answers;
    PredatorWire wire(device);
    EXPECT_EQ(wire.SendCommand(0x11, {}), c.result);
    EXPECT_EQ(static_cast<int>(device.written.size()), c.writes);
    EXPECT_EQ(device.purges, c.writes);
    EXPECT_EQ(device.reads, c.reads);
  }
  // Never opened, so the command must be refused before a byte is written.
  ScriptedDevice closed;
  EXPECT_EQ(PredatorWire(closed).SendCommand(0x11, {}), kPortNotOpen);
  EXPECT_TRUE(closed.written.empty());
}

}  // namespace
}  // namespace talmik7::tuner
