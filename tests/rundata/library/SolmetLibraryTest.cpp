// The shared library as the main program sees it: loaded by file name,
// with only its exports visible. This suite links no copy of the library's
// code, so the library's own data is what the exports show.
#include <gtest/gtest.h>

#include "DynamicLibrary.h"
#include "Graphinfo.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"

using namespace talmik7;

TEST(SolmetLibrary, SharedLibraryExportsTheEntryAndLoadFunctions) {
  platform::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(std::string(TALMIK7_BIN_DIR) + "/" + platform::DynamicLibrary::FileNameOf("Solmet32")))
      << lib.Error();
  auto init = lib.Function<std::int32_t (*)()>("InitSolmet32");
  auto freeLib = lib.Function<std::int32_t (*)()>("FreeSolmet32");
  auto check = lib.Function<std::uint16_t (*)(const char*)>("CheckForRunFile");
  auto loadData = lib.Function<std::uint16_t (*)(const char*, TRunData*, TUnitList*)>("LoadFileData");
  auto clearRun = lib.Function<std::int32_t (*)(const char*, TRunData*)>("ClearRunData");
  auto ids = static_cast<TGenericIDList**>(lib.Symbol("IDList"));
  ASSERT_TRUE(init && freeLib && check && loadData && clearRun && ids);
  for (const char* hidden : {"ReadRPMBlock", "_ZN7talmik712ReadRPMBlockERNS_8TRunDataERNS_10ByteReaderE"})
    EXPECT_EQ(lib.Symbol(hidden), nullptr) << hidden;

  EXPECT_EQ(init(), 0);
  EXPECT_NE(*ids, nullptr);
  test::TempDir dir;
  std::string path = fixtures::TypicalRun(1.0).WriteTo(dir.File("run.drf"));
  EXPECT_EQ(check(path.c_str()), 0);
  EXPECT_EQ(check(nullptr), 1);
  TRunData run;
  EXPECT_EQ(loadData(path.c_str(), &run, nullptr), 0);
  EXPECT_EQ(run.DrumCount(), 1u);
  EXPECT_EQ(loadData(path.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(clearRun(nullptr, &run), 0);
  EXPECT_EQ(run.DrumCount(), 0u);
  EXPECT_EQ(freeLib(), 0);
  EXPECT_EQ(*ids, nullptr);
}

// The program and the library share one settings cache: a change the program
// has made but not yet written to the file is what the library reads.
TEST(SolmetLibrary, SeesTheProgramsSettingsNotYetWritten) {
  platform::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(std::string(TALMIK7_BIN_DIR) + "/" + platform::DynamicLibrary::FileNameOf("Solmet32")))
      << lib.Error();
  auto readSettings = lib.Function<std::int32_t (*)(TLoadSettings*)>("ReadLoadSettings");
  ASSERT_TRUE(readSettings);
  platform::Registry program(platform::Hive::CurrentUser);
  ASSERT_TRUE(program.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\Solmet32", true));
  program.WriteInteger("Drum Tab Window", 7);  // kept in the cache until the key is closed
  TLoadSettings settings;
  EXPECT_EQ(readSettings(&settings), 0);
  EXPECT_EQ(settings.DrumTabWindow, 7);
  program.CloseKey();
}
