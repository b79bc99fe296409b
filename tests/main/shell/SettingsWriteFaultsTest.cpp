// Every fault of the settings file's write, for the writers the operator
// reaches through the main window's commands: the file is the old one or the
// complete new one, and a failure is always shown in an error box.
#include <QAction>
#include <functional>
#include <string>

#include "MainTestSupport.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "ShellTestSupport.h"
#include "WriteFaults.h"
#include "graph/screen/GraphViewCommands.h"
#include "shell/Main.h"
#include "shell/ModalShellDialogs.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

// The settings file before each faulted write: a few values of every key
// the writers touch.
const char kOldHive[] =
    "Windows Registry Editor Version 5.00\n\n"
    "[\\Software\\Quendal Research Inc.\\Talmik7]\n\"UserLevel\"=dword:00000001\n\n"
    "[\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun]\n\"MaxRuns\"=dword:00000009\n";

struct Writer {
  const char* what;
  std::function<void(TMain&)> prepare;  // the window's state before the command
  std::function<void(TMain&, platform::ScriptedPrompt&)> command;
};

// The tree lists a folder of the test's own and waits for its listings as
// long as they take, so every write stores the same expansion however
// loaded the machine is.
class SettingsWriteFaultsTest : public MainRunsTest {};

// The line style editor answered by a script: every slot's lines dashed, accepted.
struct DashedLineStyles final : TModalShellDialogs {
  struct Form final : TLineStyleChoices {
    TPen LeftPen(int slot) const override { return {static_cast<std::uint32_t>(slot), TPen::psDash, 1}; }
    TPen RightPen(int slot) const override { return {static_cast<std::uint32_t>(0x10 + slot), TPen::psDash, 1}; }
    bool Execute(const std::function<bool()>&) override { return true; }
  };
  std::unique_ptr<TLineStyleChoices> MakeLineStyleForm(QWidget*, TGraphScreen&) override {
    return std::make_unique<Form>();
  }
};

const Writer kWriters[] = {
    // The tree lists again (and keeps its expansion) only when the order changes.
    {"SortTreeByDate", [](TMain& m) { m.Action(TCommand::SortRunsByName)->trigger(); },
     [](TMain& m, platform::ScriptedPrompt&) { m.Action(TCommand::SortRunsByDate)->trigger(); }},
    {"RecursiveRenumbering", [](TMain& m) { m.Action(TCommand::RecursiveAction)->setChecked(false); },
     [](TMain& m, platform::ScriptedPrompt&) { m.Action(TCommand::RecursiveAction)->trigger(); }},
    {"RestoreAllDefaults",
     [](TMain& m) {
       m.Action(TCommand::Smoothing_2)->trigger();
       m.Action(TCommand::NumGraphs3)->trigger();
       if (m.Action(TCommand::RecursiveAction)->isChecked()) m.Action(TCommand::RecursiveAction)->trigger();
       m.Action(TCommand::SortRunsByDate)->trigger();
     },
     [](TMain& m, platform::ScriptedPrompt& p) {
       p.Answer(platform::IDYES);
       m.Action(TCommand::RestoreAllDefaults)->trigger();
     }},
    // The graph's line colours and styles, stored by the line style editor.
    {"LineStyles", [](TMain& m) { m.Dialogs = std::make_unique<DashedLineStyles>(); },
     [](TMain& m, platform::ScriptedPrompt&) { m.Action(TCommand::LineStyleAction)->trigger(); }},
};

// One test a writer, so the walks run side by side.
class EveryFailedWrite : public SettingsWriteFaultsTest, public ::testing::WithParamInterface<const Writer*> {};

TEST_P(EveryFailedWrite, IsShownAndLeavesTheOldFile) {
  const Writer& w = *GetParam();
  TMain& main = Main();
  main.show();
  const std::string file = Registry::HiveFile(platform::Hive::CurrentUser);
  test::WriteFaultWalk walk;
  walk.target = file;
  walk.allowedExtras = {"CurrentUser.reg.lock", "CurrentUser.reg.damaged"};
  walk.setUp = [&] {
    w.prepare(main);
    test::WriteFile(file, std::string(kOldHive));
    Registry::ResetCache();
  };
  walk.operation = [&] {
    prompt_->Clear();
    w.command(main, *prompt_);
    bool reported = false;
    for (const auto& asked : prompt_->Prompts())
      reported |= asked.text.rfind(platform::SettingsNotSavedText(""), 0) == 0;
    return !reported;
  };
  EXPECT_GT(walk.Run(), 5);
  main.ProgramSettings().SaveOnExit = false;
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryFailedWrite,
                         ::testing::Values(&kWriters[0], &kWriters[1], &kWriters[2], &kWriters[3]),
                         [](const ::testing::TestParamInfo<const Writer*>& info) {
                           return std::string(info.param->what);
                         });

// A writer inside another (a command running commands) joins its commit: a
// failure of the inner one stores nothing of either and is shown once.
TEST_F(SettingsWriteFaultsTest, AWriterInsideAnotherJoinsItsCommit) {
  const std::string key = "\\Software\\Quendal Research Inc.\\Talmik7\\Test";
  EXPECT_TRUE(platform::WriteSettings([&](Registry& reg) {
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("Outer", 1);
    EXPECT_TRUE(platform::WriteSettings([&](Registry& inner) {
      ASSERT_TRUE(inner.OpenKey(key, true));
      inner.WriteInteger("Inner", 2);
    }));
  }));
  Registry::ResetCache();
  Registry look;
  ASSERT_TRUE(look.OpenKey(key, false));
  EXPECT_EQ(look.ReadInteger("Inner", 0), 2);

  EXPECT_FALSE(platform::WriteSettings([&](Registry& reg) {
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("Outer", 3);
    EXPECT_FALSE(platform::WriteSettings([](Registry&) { throw platform::RegistryError("the inner one failed"); }));
  }));
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text, platform::SettingsNotSavedText("the inner one failed"));
  Registry::ResetCache();
  EXPECT_EQ(look.ReadInteger("Outer", 0), 1);
}

}  // namespace
}  // namespace talmik7::shell
