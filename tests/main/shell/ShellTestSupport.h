// Shared set-up of the shell suites: one application object for the
// process, a program folder and a user data folder of the test's own, and
// scripted answers to message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"

namespace talmik7::test {

// The path of a screen picture named `name` in the suites' screens folder
// (made if missing).
QString Shot(const QString& name);

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's folder of this test (empty at first).
  std::string ProgramDir() const { return dir_.Path() + "/bin"; }
  std::string DataDir() const { return dir_.Path() + "/data/talmik7"; }
  // Makes the program's folder with the two libraries a start looks for beside it.
  void MakeProgramFolder() const;
  // Writes a valid dyno configuration record beside the program.
  void WriteDiveConfig(const std::string& name = "data7.cfg");
  // Writes a run file built in code and returns its path.
  std::string WriteRunFile(const std::string& name);

  TempDir dir_;
  std::unique_ptr<platform::ScriptedPrompt> prompt_;

 private:
  std::filesystem::path workingDir_;
};

}  // namespace talmik7::test
