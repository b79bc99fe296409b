#include <gtest/gtest.h>

#include <numeric>

#include "Crc32.h"
#include "TempDir.h"

using namespace talmik7;

TEST(Crc32, CheckValueAndEmptyInput) {
  CCrc32Dynamic crc;
  std::uint32_t c = 1;
  EXPECT_EQ(crc.BufferCrc32("123456789", 9, c), 0);
  EXPECT_EQ(c, 0xCBF43926u);
  EXPECT_EQ(crc.BufferCrc32("", 0, c), 0);
  EXPECT_EQ(c, 0u);
}

// Work in 255-byte pieces must give the single-pass result at the piece edges.
TEST(Crc32, PiecewiseEqualsSinglePass) {
  CCrc32Dynamic crc;
  test::TempDir dir;
  for (std::size_t n : {1u, 254u, 255u, 256u, 510u, 511u, 4096u}) {
    std::vector<std::uint8_t> buf(n);
    std::iota(buf.begin(), buf.end(), static_cast<std::uint8_t>(n));
    std::uint32_t single = CCrc32Dynamic::Compute(buf.data(), n);
    std::uint32_t viaBuffer = 0, viaFile = 0;
    crc.BufferCrc32(buf.data(), n, viaBuffer);
    test::WriteFile(dir.File("f"), buf);
    EXPECT_EQ(crc.FileCrc32(dir.File("f"), viaFile), 0);
    EXPECT_EQ(viaBuffer, single) << n;
    EXPECT_EQ(viaFile, single) << n;
  }
}

TEST(Crc32, FileErrorsAndRecord) {
  CCrc32Dynamic crc;
  test::TempDir dir;
  std::uint32_t c = 7;
  EXPECT_EQ(crc.FileCrc32(dir.File("missing"), c), ENOENT);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(crc.FileCrc32(dir.Path(), c), CCrc32Dynamic::kReadError);  // a folder opens but cannot be read

  test::WriteFile(dir.File("empty"), std::vector<std::uint8_t>{});
  EXPECT_EQ(crc.FileCrc32(dir.File("empty"), c), 0);
  EXPECT_EQ(c, 0u);

  std::uint8_t rec[200] = {};
  rec[0] = 1;
  rec[131] = 2;
  rec[150] = 9;  // beyond the record: ignored
  crc.RecordCrc32(rec, c);
  EXPECT_EQ(c, CCrc32Dynamic::Compute(rec, 132));
}

// The library's wide paths must agree with the byte-at-a-time definition
// at every length and alignment, and a running value split anywhere must
// continue to the single-pass result.
TEST(Crc32, AgreesWithBytewiseDefinition) {
  auto bytewise = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
  };
  std::vector<std::uint8_t> buf((1u << 20) + 19);
  std::uint32_t x = 12345;
  for (auto& b : buf) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (std::size_t offset : {0u, 1u, 3u, 7u})
    for (std::size_t n : {0u, 1u, 7u, 8u, 15u, 31u, 32u, 33u, 1000u, 65537u, 1u << 20}) {
      const std::uint8_t* p = buf.data() + offset;
      const std::uint32_t want = bytewise(p, n);
      EXPECT_EQ(CCrc32Dynamic::Compute(p, n), want) << offset << " " << n;
      for (std::size_t cut : {std::size_t{0}, n / 3, n}) {
        std::uint32_t c = CCrc32Dynamic::Update(0xFFFFFFFFu, p, cut);
        c = CCrc32Dynamic::Update(c, p + cut, n - cut);
        EXPECT_EQ(~c, want) << offset << " " << n << " " << cut;
      }
    }
}
