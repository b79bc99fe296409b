// The program finds its libraries and shipped files from its own folder: in
// the installed layout under <prefix>/lib/talmik7 and <prefix>/share/talmik7,
// in the build tree (and anywhere else) beside itself. Data files the user
// has a copy of are taken from the user's data folder first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DynamicLibrary.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "TempDir.h"

namespace talmik7::platform {
namespace {

namespace fs = std::filesystem;

class InstalledLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    oldData_ = data ? data : "";
    hadData_ = data != nullptr;
    ::setenv("XDG_DATA_HOME", (dir_.Path() + "/xdg-data").c_str(), 1);
  }
  void TearDown() override {
    SetProgramPathOverride("");
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  test::TempDir dir_;
  std::string oldData_;
  bool hadData_ = false;
};

TEST_F(InstalledLayout, AnInstalledProgramFindsItsLibrariesAndFilesUnderItsPrefix) {
  const std::string prefix = dir_.Path() + "/usr";
  for (const char* folder : {"/bin", "/lib/talmik7", "/share/talmik7/Samples"}) fs::create_directories(prefix + folder);
  SetProgramPathOverride(prefix + "/bin/Talmik7");

  EXPECT_EQ(ProgramFolder(), prefix + "/bin");
  EXPECT_EQ(LibraryFolder(), prefix + "/lib/talmik7");
  EXPECT_EQ(ShippedDataFolder(), prefix + "/share/talmik7");
  EXPECT_EQ(LibraryFile("libKavrin32.so"), prefix + "/lib/talmik7/libKavrin32.so");
  EXPECT_EQ(ShippedFile("Samples"), prefix + "/share/talmik7/Samples");

  // A library named without a folder is loaded from the library folder.
  fs::copy_file(std::string(TALMIK7_TEST_BIN_DIR) + "/libtestplugin.so", prefix + "/lib/talmik7/libtestplugin.so");
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load("libtestplugin.so")) << lib.Error();
  EXPECT_EQ(lib.Path(), prefix + "/lib/talmik7/libtestplugin.so");

  // A data file: the user's copy first, then the shipped one.
  test::WriteFile(prefix + "/share/talmik7/fuels.afr", std::string("shipped"));
  EXPECT_EQ(FindDataFile("fuels.afr"), prefix + "/share/talmik7/fuels.afr");
  fs::create_directories(UserDataFolder());
  test::WriteFile(UserDataFolder() + "/fuels.afr", std::string("mine"));
  EXPECT_EQ(FindDataFile("fuels.afr"), UserDataFolder() + "/fuels.afr");
}

TEST_F(InstalledLayout, AProgramOutsideThatLayoutFindsEverythingBesideItself) {
  struct Case {
    const char* program;  // relative to the temporary folder
    const char* madeFolders;
  } cases[] = {
      {"build/bin/Talmik7", "build/bin"},                                  // the build tree
      {"opt/dyno/Talmik7", "opt/dyno opt/lib/talmik7 opt/share/talmik7"},  // not a bin/ folder
      {"usr/bin/Talmik7", "usr/bin"},                                      // bin/ without the prefix's folders
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string folders = c.madeFolders;
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t space = folders.find(' ', at);
      fs::create_directories(dir_.Path() + "/" + folders.substr(at, space == std::string::npos ? space : space - at));
      at = space == std::string::npos ? space : space + 1;
    }
    SetProgramPathOverride(dir_.Path() + "/" + c.program);
    const std::string beside = fs::path(dir_.Path() + "/" + c.program).parent_path().string();
    EXPECT_EQ(LibraryFolder(), beside);
    EXPECT_EQ(ShippedDataFolder(), beside);
    EXPECT_EQ(FindDataFile("arvildb.sql"), beside + "/arvildb.sql");
  }
}

}  // namespace
}  // namespace talmik7::platform
