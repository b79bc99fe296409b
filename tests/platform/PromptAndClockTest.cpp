/*
 * Checks message boxes answered from a script and a clock moved by hand.
 */
#include <gtest/gtest.h>

#include "Clock.h"
#include "UserPrompt.h"

using namespace talmik7::platform;

TEST(UserPrompt, ScriptedAnswersAreRecordedThenDefaultsTaken) {
  ScriptedPrompt prompt;
  prompt.Answer(IDNO);
  EXPECT_FALSE(AskYesNo("Wipe settings?", "Talmik 7"));
  EXPECT_TRUE(AskYesNo("Again?", "Talmik 7"));  // script empty: first button
  // With the script used up, the default button answers; MB_DEFBUTTON2 makes that No.
  EXPECT_EQ(MessageBox("x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox("x", "y", MB_OKCANCEL), IDOK);
  ASSERT_EQ(prompt.Prompts().size(), 4u);
  EXPECT_EQ(prompt.Prompts()[0].text, "Wipe settings?");
  EXPECT_EQ(prompt.Prompts()[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST(Clock, ManualClockDrivesTickCountAndSleep) {
  ManualClock manual(0xFFFFFFF0u);
  SetClock(&manual);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  Sleep(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);  // wraps like a 32-bit tick count
  SetClock(nullptr);
  // Unsigned subtraction gives the right difference even across a wrap.
  std::uint32_t a = GetTickCount();
  Sleep(5);
  EXPECT_GE(GetTickCount() - a, 5u);
}
