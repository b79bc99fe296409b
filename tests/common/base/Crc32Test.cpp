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
