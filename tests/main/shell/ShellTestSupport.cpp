#include "ShellTestSupport.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <filesystem>

#include "DiveConfigWriter.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "TestApplication.h"

namespace talmik7::test {

QString Shot(const QString& name) {
  const QString dir = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

void ShellTest::SetUp() {
  test::EnsureApplication();
  // The language a test chose stays with the process: each test starts in
  // the one a fresh program would (the locale's), as when it ran alone.
  SetLangOffsetDefault();
  workingDir_ = std::filesystem::current_path();
  std::filesystem::create_directories(ProgramDir());
  std::filesystem::create_directories(DataDir());
  platform::SetProgramPathOverride(ProgramDir() + "/Talmik7");
  ::setenv("XDG_DATA_HOME", (dir_.Path() + "/data").c_str(), 1);
  prompt_ = std::make_unique<platform::ScriptedPrompt>();
}

void ShellTest::TearDown() {
  prompt_.reset();
  platform::SetProgramPathOverride("");
  // Closing the export dialog makes the program's folder current, and this
  // test's folder goes with it: the next test of the process starts where
  // this one did.
  std::error_code ec;
  std::filesystem::current_path(workingDir_, ec);
}

void ShellTest::WriteDiveConfig(const std::string& name) {
  ASSERT_TRUE(WriteDiveConfigFile(ProgramDir() + "/" + name, SampleDiveConfig()));
}

void ShellTest::MakeProgramFolder() const {
  std::filesystem::create_directories(ProgramDir());
  for (const char* lib : {"libSolmet32.so", "libResource.so"}) test::WriteFile(ProgramDir() + "/" + lib, std::string());
}

std::string ShellTest::WriteRunFile(const std::string& name) {
  const std::string path = dir_.Path() + "/" + name;
  WriteFile(path, fixtures::RunFileBuilder().Build());
  return path;
}

}  // namespace talmik7::test
