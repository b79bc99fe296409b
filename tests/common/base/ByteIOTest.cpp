#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "ByteIO.h"

using namespace talmik7;

TEST(ByteIO, RoundTripsEveryFieldKindLittleEndian) {
  ByteWriter w;
  w.U8(0xAB);
  w.I16(-2);
  w.U16(0x1234);
  w.I32(-100000);
  w.U32(0xDEADBEEF);
  w.F32(1.5f);
  w.F64(-std::numeric_limits<double>::infinity());
  w.F64(std::numeric_limits<double>::lowest());
  w.Text("MH704", 8);
  w.Text("toolongtext", 4);

  const auto& b = w.Buffer();
  ASSERT_EQ(b.size(), 1u + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 8 + 4);
  EXPECT_EQ(b[3], 0x34);  // low byte first
  EXPECT_EQ(b[4], 0x12);

  ByteReader r(b);
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.I32(), -100000);
  EXPECT_EQ(r.U32(), 0xDEADBEEFu);
  EXPECT_EQ(r.F32(), 1.5f);
  EXPECT_EQ(r.F64(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.F64(), std::numeric_limits<double>::lowest());
  EXPECT_EQ(r.Text(8), "MH704");
  EXPECT_EQ(r.Text(4), "tool");
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteIO, ReadsPastTheEndReportEndsInside) {
  std::vector<std::uint8_t> b = {1, 2, 3};
  ByteReader r(b);
  EXPECT_THROW(r.U32(), EndsInside);
  EXPECT_EQ(r.Pos(), 0u);  // a failed read does not move
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_THROW(r.U16(), EndsInside);
  EXPECT_THROW(r.Text(2), EndsInside);
  EXPECT_THROW(r.Skip(2), EndsInside);
  EXPECT_THROW(r.U32At(static_cast<std::size_t>(-2)), EndsInside);  // no wrap-around
  EXPECT_THROW(r.Seek(4), EndsInside);
  EXPECT_NO_THROW(r.Seek(3));
  EXPECT_TRUE(r.AtEnd());

  ByteReader empty(nullptr, 10);
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_THROW(empty.U8(), EndsInside);
}

TEST(ByteIO, TextFieldsStopAtZeroAndPatchesStayInBounds) {
  ByteWriter w;
  w.TextZ("abcdef", 4);  // keeps its terminating zero
  w.U32(0);
  EXPECT_EQ(ByteReader(w.Buffer()).Text(4), "abc");
  w.U32At(4, 0x01020304);
  EXPECT_EQ(ByteReader(w.Buffer()).U32At(4), 0x01020304u);
  EXPECT_THROW(w.U32At(6, 1), EndsInside);
}

// A run of values read in one call equals the same values read one by one,
// and a run that does not fit (also one whose byte count would wrap) reads
// nothing and leaves the position where it was.
TEST(ByteIO, ArrayReadsMatchFieldReadsAndStayInBounds) {
  ByteWriter w;
  w.U8(7);  // an odd start: the values are not aligned
  for (std::uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu}) w.U32(v);
  for (float v : {-0.0f, 1.5f, std::numeric_limits<float>::infinity()}) w.F32(v);
  for (double v : {std::numeric_limits<double>::lowest(), 2.25}) w.F64(v);
  for (std::int16_t v : {std::int16_t{-2}, std::int16_t{300}}) w.I16(v);

  ByteReader one(w.Buffer());
  ByteReader bulk(w.Buffer());
  one.U8();
  bulk.U8();
  std::uint32_t u[4];
  float f[3];
  double d[2];
  std::int16_t s[2];
  bulk.Array(u, 4);
  bulk.Array(f, 3);
  bulk.Array(d, 2);
  bulk.Array(s, 2);
  for (std::uint32_t v : u) EXPECT_EQ(v, one.U32());
  for (float v : f) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(one.F32()));
  for (double v : d) EXPECT_EQ(v, one.F64());
  for (std::int16_t v : s) EXPECT_EQ(v, one.I16());
  EXPECT_TRUE(bulk.AtEnd());

  ByteReader shortRun(w.Buffer());
  shortRun.Skip(5);
  std::uint32_t tooMany[12] = {};  // 48 bytes; 44 are left
  EXPECT_THROW(shortRun.Array(tooMany, 12), EndsInside);
  EXPECT_THROW(shortRun.Array(tooMany, std::numeric_limits<std::size_t>::max() / 2), EndsInside);
  EXPECT_EQ(shortRun.Pos(), 5u);
  EXPECT_EQ(tooMany[0], 0u);
  shortRun.Array(tooMany, 0);
  EXPECT_EQ(shortRun.Pos(), 5u);
}
