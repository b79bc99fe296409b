/*
 * Checks how a version record becomes text, and that the text read back from the built libraries
 * equals that of the build's own record.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "Versioninfo.h"

namespace talmik7 {
namespace {

TEST(VersionTest, TextOfARecord) {
  const struct {
    // The fourth number shows only when it is not zero: {7, 1, 14, 3} gains a test build suffix,
    // {7, 5, 2, 0} does not.
    TVersionRecord record;
    const char* text;
  } cases[] = {
      {{7, 5, 2, 0}, "7.5.2"},
      {{7, 1, 14, 3}, "7.1.14 (TEST BUILD 3)"},
      {{0, 0, 0, 0}, "0.0.0"},
      {{65535, 1, 0, 65535}, "65535.1.0 (TEST BUILD 65535)"},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.record), c.text);
}

TEST(VersionTest, EveryDeliverableCarriesTheBuildsRecord) {
  const std::string expected = VersionText(kBuildVersion);
  for (const char* lib : {"libSolmet32.so", "libResource.so", "libKavrin32.so", "libArvil.so"}) {
    const std::string path = std::string(TALMIK7_BIN_DIR) + "/" + lib;
    EXPECT_EQ(VersionTextOfFile(path.c_str()), expected) << lib;
  }
}

TEST(VersionTest, FilesWithoutARecordGiveAnEmptyText) {
  test::TempDir dir;
  // This file exists but is no library, while missing.so is never created, so unreadable content
  // and a failed open are both covered.
  test::WriteFile(dir.File("notalib.so"), std::string("plain text"));
  EXPECT_EQ(VersionTextOfFile(nullptr), "");
  EXPECT_EQ(VersionTextOfFile(""), "");
  EXPECT_EQ(VersionTextOfFile(dir.File("missing.so").c_str()), "");
  EXPECT_EQ(VersionTextOfFile(dir.File("notalib.so").c_str()), "");
}

}  // namespace
}  // namespace talmik7
