/*
 * Checks loading a plug-in from the program's own folder, looking up its functions, and how a path
 * override changes the folder and name reported for the program.
 */
#include <gtest/gtest.h>

#include "DynamicLibrary.h"
#include "ProgramFolder.h"

using namespace talmik7::platform;

TEST(DynamicLibrary, LoadsFromTheProgramFolderAndFindsSymbols) {
  EXPECT_EQ(ProgramFolder(), TALMIK7_TEST_BIN_DIR);
  EXPECT_EQ(ProgramName(), "platform_tests");
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(DynamicLibrary::FileNameOf("testplugin"))) << lib.Error();
  auto answer = lib.Function<int (*)()>("PluginAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib.Symbol("NoSuchThing"), nullptr);
  lib.Free();
  EXPECT_FALSE(lib.Loaded());

  DynamicLibrary missing;
  EXPECT_FALSE(missing.Load("libNothing.so"));
  EXPECT_FALSE(missing.Error().empty());
}

TEST(DynamicLibrary, ProgramPathCanBeOverridden) {
  SetProgramPathOverride("/opt/dyno/Talmik7");
  EXPECT_EQ(ProgramFolder(), "/opt/dyno");
  EXPECT_EQ(ProgramName(), "Talmik7");
  // An empty override brings back the real path, which later tests in the same process would
  // otherwise miss.
  SetProgramPathOverride("");
  EXPECT_EQ(ProgramName(), "platform_tests");
}
