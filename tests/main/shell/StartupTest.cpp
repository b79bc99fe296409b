/*
 * Checks how a start counts itself in the settings, when it offers to wipe them, and how missing
 * libraries are reported. The tests plant values through a registry object, call the start or exit
 * function, and read the outcome back from the registry and the scripted prompt. They count on
 * beginning with no stored count and an empty program folder. Answers must be queued before the
 * start that asks for them.
 */
#include <filesystem>

#include "Registry.h"
#include "ShellTestSupport.h"
#include "shell/Main.h"
#include "shell/Startup.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

class StartupTest : public test::ShellTest {
 protected:
  // Returns -1 for a missing value, which tells it apart from a stored zero. Opening with true
  // creates the program key, so even this look can leave a key behind.
  static int Count() {
    Registry reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ValueExists("Exception Count") ? reg.ReadInteger("Exception Count") : -1;
  }
  static void SetCount(int n) {
    Registry reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteInteger("Exception Count", n);
  }
};

// The count found on entry decides, not the one stored: the two starts find nothing and 1, store 1
// and 2, and neither asks.
TEST_F(StartupTest, CounterRisesSilentlyBelowTwo) {
  CountStart();
  EXPECT_EQ(Count(), 1);
  CountStart();
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(prompt_->Prompts().empty());
}

TEST_F(StartupTest, AtTwoAskingAndNoLeavesTheCount) {
  SetCount(2);
  prompt_->Answer(platform::IDNO);
  CountStart();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Talmik 7 Fatal Error Recovery");
  EXPECT_NE(prompt_->Prompts()[0].text.find("has become unstable"), std::string::npos);
  // The low four bits hold the choice of buttons; the default button has a bit of its own above
  // them and is tested apart. No is the default, so a hasty Enter wipes nothing.
  EXPECT_EQ(prompt_->Prompts()[0].flags & 0xF, platform::MB_YESNO);
  EXPECT_TRUE(prompt_->Prompts()[0].flags & platform::MB_DEFBUTTON2);
  EXPECT_EQ(Count(), 2);
  // The next start asks again.
  CountStart();
  EXPECT_EQ(prompt_->Prompts().size(), 2u);
}

TEST_F(StartupTest, YesEmptiesTheProgramKeyButKeepsIt) {
  {
    // A subkey, two values and a neighbour under the same parent: the first three must go, the
    // neighbour must stay.
    Registry reg;
    reg.OpenKey(std::string(kProgramKey) + "\\Graph\\Fonts", true);
    reg.WriteInteger("Size", 3);
    reg.OpenKey(kProgramKey, true);
    reg.WriteString("Language", "x");
    reg.WriteInteger("Exception Count", 5);
    reg.OpenKey("\\Software\\Quendal Research Inc.\\Other", true);
    reg.WriteInteger("Kept", 1);
  }
  prompt_->Answer(platform::IDYES);
  CountStart();
  Registry reg;
  // Opening with false does not create the key, so success shows that the wipe kept it. The empty
  // value list below also means the start stored no new count.
  ASSERT_TRUE(reg.OpenKey(kProgramKey, false));
  EXPECT_TRUE(reg.GetKeyNames().empty());
  EXPECT_TRUE(reg.GetValueNames().empty());
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\Other", false));
  EXPECT_EQ(reg.ReadInteger("Kept"), 1);
}

// Each start below two adds one and a clean exit sets zero, so only starts without a clean exit
// add up to the question.
TEST_F(StartupTest, CleanExitResetsTheCounter) {
  SetCount(1);
  RecordCleanExit();
  Registry reg;
  reg.OpenKey(kProgramKey, false);
  EXPECT_EQ(reg.ReadInteger("Exception Count"), 0);
  EXPECT_EQ(reg.ReadInteger("RegState"), 0);
}

TEST_F(StartupTest, WipingAMissingKeyCreatesNothing) {
  WipeSettingsKey("\\Software\\Nobody");
  EXPECT_FALSE(Registry().KeyExists("\\Software\\Nobody"));
}

TEST_F(StartupTest, MissingLibrariesAreListedInOrder) {
  namespace fs = std::filesystem;
  const std::string dir = ProgramDir();
  // The order is fixed, whichever file is absent, and an empty text means that nothing is missing.
  EXPECT_EQ(MissingFilesText(dir), "Missing Files: libSolmet32.so  libResource.so \r\nClosing Talmik 7");
  test::WriteFile(dir + "/libResource.so", std::string("x"));
  EXPECT_EQ(MissingFilesText(dir), "Missing Files: libSolmet32.so \r\nClosing Talmik 7");
  test::WriteFile(dir + "/libSolmet32.so", std::string("x"));
  EXPECT_EQ(MissingFilesText(dir), "");
}

}  // namespace
}  // namespace talmik7::shell
