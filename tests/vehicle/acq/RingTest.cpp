// The ring of a channel, the raw-byte decoding of the matchers and the
// scaling of raw values: no vehicle needed.
#include <gtest/gtest.h>

#include <vector>

#include "vehicle/Acquisition.h"

using namespace arvil;

namespace {

// The stamp doubles as the value, so a test can tell from the timestamps alone which samples
// survived.
ChannelSample S(std::uint32_t t) { return ChannelSample{t, static_cast<double>(t)}; }

// Reads up to the given capacity, cuts the buffer to the count TakeOldest returns and keeps the
// stamps in the order read.
std::vector<std::uint32_t> Take(Ring& r, std::uint32_t capacity) {
  std::vector<ChannelSample> out(capacity);
  out.resize(r.TakeOldest(out.data(), capacity));
  std::vector<std::uint32_t> stamps;
  for (auto& s : out) stamps.push_back(s.Timestamp);
  return stamps;
}

TEST(RingTest, ARingOfDepthNKeepsTheLastNMinusOneSamples) {
  Ring r(4);
  for (std::uint32_t t = 1; t <= 5; ++t) r.Write(S(t));
  EXPECT_EQ(r.Pending(), 3u);
  EXPECT_EQ(Take(r, 10), (std::vector<std::uint32_t>{3, 4, 5}));
  EXPECT_EQ(r.Pending(), 0u);
  Ring one(1);
  one.Write(S(1));
  EXPECT_EQ(one.Pending(), 0u) << "a depth of 1 never holds a sample";
}

TEST(RingTest, AFullRingWhoseHeadWrappedDropsItsOldestSample) {
  Ring r(1024);
  // Stamps 0 to 1022 fill the ring exactly, so the next write pushes out stamp 0 and leaves 1 as
  // the oldest.
  for (std::uint32_t t = 0; t < 1023; ++t) r.Write(S(t));
  EXPECT_EQ(r.Pending(), 1023u) << "head at the last slot, tail at 0";
  r.Write(S(1023));
  EXPECT_EQ(r.Pending(), 1023u);
  EXPECT_EQ(Take(r, 1)[0], 1u);
  // Reads wrap at the end of the slots as writes do.
  for (std::uint32_t t = 1024; t < 1500; ++t) r.Write(S(t));
  // The last stamp is 1499 and 1023 samples fit, so the oldest left is 1499 - 1022 = 477.
  auto all = Take(r, 2000);
  ASSERT_EQ(all.size(), 1023u);
  EXPECT_EQ(all.front(), 477u);
  EXPECT_EQ(all.back(), 1499u);
}

TEST(RingTest, VectorReadsTakeTheOldestAndScalarReadsTheNewest) {
  Ring r(16);
  for (std::uint32_t t = 1; t <= 5; ++t) r.Write(S(t));
  EXPECT_EQ(Take(r, 2), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(Take(r, 2), (std::vector<std::uint32_t>{3, 4}));
  r.Write(S(6));
  r.Write(S(7));
  ChannelSample s{};
  // Stamps 5, 6 and 7 are pending here. Taking 7 also discards the two older ones.
  ASSERT_TRUE(r.TakeNewest(s));
  EXPECT_EQ(s.Timestamp, 7u);
  EXPECT_EQ(r.Pending(), 0u);
  EXPECT_FALSE(r.TakeNewest(s));
}

TEST(RingTest, RawValuesAreReadBigEndianAndOnlyInsideTheMessage) {
  const std::uint8_t msg[] = {0x00, 0x00, 0x07, 0xE8, 0x41, 0x0C, 0x1A, 0x0B};
  std::uint32_t v = 0;
  ASSERT_TRUE(RawValue(msg, sizeof msg, 4, 2, 2, v));
  EXPECT_EQ(v, 0x1A0Bu);
  ASSERT_TRUE(RawValue(msg, sizeof msg, 4, 0, 1, v));
  EXPECT_EQ(v, 0x41u);
  EXPECT_FALSE(RawValue(msg, sizeof msg, 4, 2, 4, v)) << "past the message's end";
  // The sum must not be formed in 16 bits: 4 + 65535 would wrap to 3, an offset inside the
  // message.
  EXPECT_FALSE(RawValue(msg, sizeof msg, 4, 65535, 1, v));
  EXPECT_FALSE(RawValue(msg, sizeof msg, 4, 0, 3, v)) << "no decoding for three bytes";
}

TEST(RingTest, ScalingShiftsMasksAndScales) {
  ParamNode p;
  p.Shift = 0;
  p.Mask = 0xFFFF;
  p.Mnum = 1;
  p.Mden = 4;
  p.Bnum = -40;
  p.Bden = 1;
  double v = 0;
  // 0x1A0B is 6667, and 6667 * 1 / 4 - 40 / 1 gives 1626.75.
  ASSERT_TRUE(Scale(p, 0x1A0B, v));
  EXPECT_DOUBLE_EQ(v, 1626.75);
  p.Shift = 40;  // taken modulo 32
  p.Mask = 0xFF;
  // 40 modulo 32 shifts by 8, which leaves the high byte 0x1A.
  ASSERT_TRUE(Scale(p, 0x1A0B, v));
  EXPECT_DOUBLE_EQ(v, 0x1A / 4.0 - 40);
  p.Mden = 0;
  EXPECT_FALSE(Scale(p, 1, v)) << "no value rather than a division by zero";
  p.Mden = 1;
  p.Bden = 0;
  EXPECT_FALSE(Scale(p, 1, v));
}

}  // namespace
