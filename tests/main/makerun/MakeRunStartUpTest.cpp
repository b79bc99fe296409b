// The make-run screen's start-up settings, the run configuration dialog's
// answers and the gauge fonts, on the connection suite's screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <functional>
#include <string>

#include "AnalogChannel.h"
#include "Hwchannel.h"
#include "MakeRunConnectionScreen.h"
#include "MakeRunFakes.h"
#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "TempDir.h"
#include "runfiles/Prnutils.h"

namespace talmik7::makerun {
namespace {

using namespace connection_screen;  // the suite's screen

// The registry is filled before the screen loads its settings, so the checks show stored values
// reaching the screen. Port 12 is kept as stored while the menu item checked is Com1, and the load
// control mode stored as true reads back false after the load.
TEST(MakeRunConnection, StartUpSettings) {
  {
    platform::Registry reg;
    reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", true);
    reg.WriteInteger("Comport", 12);
    reg.WriteBool("LoadControlMode", true);
    reg.WriteString("DefaultRunName", "Pull");
  }
  Screen s;
  s.conn->LoadMakeRunSettings(TMakeRunSettings::Load());
  EXPECT_EQ(s.conn->FComPort, 12);
  EXPECT_TRUE(s.actions["Com1"]->isChecked());
  platform::Registry after;
  after.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", false);
  EXPECT_FALSE(after.ReadBool("LoadControlMode"));
  EXPECT_EQ(GetDefaultRunName(), "Pull");
  EXPECT_FALSE(s.actions["FindStack"]->isEnabled());
  // The default run name is reached through free functions and not through the screen, so it
  // outlives this test; without the reset "Pull" would carry over to later tests in the process.
  ResetDefaultRunName();
}

// A stand-in for the run configuration dialog: edits the record and the
// options as the operator would, then answers OK or Cancel.
struct FakeRunConfig final : TRunConfigDialog {
  // Setup is copied before the edit, so seen holds what the screen offered and not what the
  // operator made of it. The edit works on the caller's own objects even when the answer is
  // Cancel, which leaves the undoing to the caller. An edit function must be set first, as calling
  // an empty std::function throws.
  bool ExecuteRunConfig(TMakeRun& run, TRunConfigSetup& setup) override {
    seen = setup;
    ++opened;
    edit(run, setup);
    return ok;
  }
  bool RunConfigOpen() const override { return false; }
  std::function<void(TMakeRun&, TRunConfigSetup&)> edit;
  TRunConfigSetup seen;
  int opened = 0;
  bool ok = false;
};

// One edit is run twice, first answered with Cancel and then with OK. Since the dialog changes the
// live run, Cancel has to put back the title, type, path, channel limit and folder, while OK has
// to carry the set-up on into the loop, the gauges and the registry.
TEST(MakeRunConnection, RunConfigKeepsOkAndPutsTheSetUpBackOnCancel) {
  test::TempDir dir;
  Screen s;
  TMakeRun& run = s.glue->Run();
  AddChannels(run, {3});
  run.SetRunPath(dir.File("A_001.drf"));
  run.title = "Before";
  // The pointer is kept to show that Cancel restores the settings inside the existing channel; a
  // rebuilt channel would leave pointers like this one stale.
  THWChannel* channel = run.channelIndex[0];
  const double limit = channel->Limit();
  s.glue->Loop().FControlChannel = ChannelType::RPM;
  s.glue->Loop().FControlStart = 3000;
  s.glue->Loop().FControlStop = 6000;
  FakeRunConfig dialog;
  // The screen must hand over the live run itself and not a copy, hence the address check. The
  // limit is captured once, so the second opening sets the same half value again and does not
  // halve it twice.
  dialog.edit = [&](TMakeRun& live, TRunConfigSetup& setup) {
    EXPECT_EQ(&live, &run);
    live.title = "After";
    live.SetRunType("AG");
    live.SetRunPath(dir.File("other/B_001.drf"));
    live.channelIndex[0]->SetLimit(limit / 2);
    setup.controlStart = 2500;
    setup.mappedFolder = true;
    // This and the load control value are the reverse of what the screen holds, so a value that
    // slipped through on Cancel would show.
    setup.applyToGauges = false;
    setup.loadControlOff = false;
  };
  s.treePath = dir.Path();
  s.conn->SetRunConfigDialog(dialog);
  // The command needs both a connection and the run loop's permission; the steps below withhold
  // one and then the other.
  EXPECT_FALSE(s.actions["ConfigRun"]->isEnabled());  // not connected
  s.glue->Loop().SetConnected(true);
  s.conn->SetLoadControlOff(true);
  // The run loop says as sampling starts and ends (the window's walk through
  // a real recording: RunCommandsOnTheDyno).
  s.glue->SetActionAllowed(runloop::TRunAction::ConfigRun, false);
  s.conn->SetConnectedState(true);
  EXPECT_FALSE(s.actions["ConfigRun"]->isEnabled());  // not while a run is recorded
  s.glue->SetActionAllowed(runloop::TRunAction::ConfigRun, true);
  ASSERT_TRUE(s.actions["ConfigRun"]->isEnabled());

  s.actions["ConfigRun"]->trigger();
  EXPECT_EQ(dialog.opened, 1);
  // The dialog is offered the loop's own control values, here the RPM channel with its stop at
  // 6000.
  EXPECT_EQ(dialog.seen.controlChannel, ChannelId(3));
  EXPECT_DOUBLE_EQ(dialog.seen.controlStop, 6000);
  EXPECT_TRUE(dialog.seen.loadControlOff);
  EXPECT_EQ(run.title, "Before");
  EXPECT_EQ(run.RunType(), "RO");
  EXPECT_EQ(run.RunPath(), dir.File("A_001.drf"));
  EXPECT_EQ(run.channelIndex[0], channel);  // the same channel object, its settings back
  EXPECT_DOUBLE_EQ(channel->Limit(), limit);
  EXPECT_EQ(s.treePath, dir.Path());
  EXPECT_DOUBLE_EQ(s.glue->Loop().FControlStart, 3000);
  EXPECT_TRUE(s.conn->FConfigGauges);
  EXPECT_TRUE(s.glue->ActionChecked(runloop::TRunAction::LoadControlOff));

  dialog.ok = true;
  s.actions["ConfigRun"]->trigger();
  EXPECT_EQ(run.title, "After");
  // On OK the folder tree follows the run's new path: other/B_001.drf moves it to the folder
  // "other".
  EXPECT_EQ(s.treePath, dir.File("other"));
  EXPECT_DOUBLE_EQ(s.glue->Loop().FControlStart, 2500);
  EXPECT_FALSE(s.conn->FConfigGauges);
  EXPECT_FALSE(s.glue->ActionChecked(runloop::TRunAction::LoadControlOff));
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", false));
  // With true as the fallback, a value that was never written would fail here, so false shows that
  // the OK stored it.
  EXPECT_FALSE(reg.ReadBool("LoadControlOff", true));
  s.conn->SetConnectedState(false);
  EXPECT_FALSE(s.actions["ConfigRun"]->isEnabled());
}

// Gauge font values: those not stored keep the font's attribute, those that
// cannot be read take their defaults; a saved font reads back whole.
TEST(MakeRunConnection, DefaultGaugeFontValues) {
  constexpr const char* kKey = "\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun";
  // Runs before and after the test, so that neither values left by earlier tests nor the ones
  // written here decide what another test loads.
  const auto clear = [&] {
    platform::Registry reg;
    reg.OpenKey(kKey, true);
    for (const char* v :
         {"DefaultFontName", "DefaultFontSize", "DefaultFontColor", "DefaultFontPitch", "DefaultFontCharset",
          "DefaultFontBold", "DefaultFontItalic", "DefaultFontUnderline", "DefaultFontStrikeOut"})
      reg.DeleteValue(v);
  };
  clear();
  gaugeedit::TGaugeFont font;
  font.Name = "Verdana";
  font.Size = 20;
  font.Bold = true;
  LoadDefaultGaugeFont(font);
  EXPECT_EQ(font.Name, "Verdana");  // nothing stored: unchanged
  EXPECT_EQ(font.Size, 20);
  EXPECT_TRUE(font.Bold);
  {
    platform::Registry reg;
    reg.OpenKey(kKey, true);
    // Text stands where a number is expected, so the value exists but cannot be read, which is a
    // different case from a missing one.
    reg.WriteString("DefaultFontSize", "big");  // unreadable as a number
    reg.WriteString("DefaultFontBold", "maybe");
    reg.WriteInteger("DefaultFontColor", 0x0000FF);
    reg.WriteInteger("DefaultFontCharset", 0x180);  // only the low byte counts
  }
  LoadDefaultGaugeFont(font);
  // The size falls to 12 and not back to the 20 the font came in with; bold likewise turns false
  // although it was true.
  EXPECT_EQ(font.Size, 12);
  EXPECT_FALSE(font.Bold);
  EXPECT_EQ(font.Color, 0x0000FF);
  // 0x180 is 384; its low byte, 0x80, is what remains.
  EXPECT_EQ(font.Charset, 0x80);
  EXPECT_EQ(font.Name, "Verdana");

  gaugeedit::TGaugeFont saved;
  saved.Name = "Courier New";
  saved.Size = 9;
  saved.Color = 0x123456;
  saved.Pitch = 2;
  saved.Italic = saved.StrikeOut = true;
  gaugeedit::TGaugeFont held;
  // The save has two results: the stored values, and the font held in memory, which must match at
  // once without a reload.
  SaveDefaultGaugeFont(saved, held);
  EXPECT_EQ(held, saved);
  // Loading starts from the default font, because a value the save had left out would keep the
  // default's attribute and make the comparison fail wherever the two fonts differ.
  gaugeedit::TGaugeFont back = gaugeedit::RestoreDefaultGaugeFont();
  LoadDefaultGaugeFont(back);
  EXPECT_EQ(back, saved);
  clear();
}

// The start-up font depends on the language id, which is set outside any screen, so each id is set
// before the load that should see it.
TEST(MakeRunConnection, StartUpGaugeFontLogoMenuAndTemplateFolder) {
  Screen s;
  SetLangOffsetLangId(1041);  // Japanese
  s.conn->LoadMakeRunSettings(TMakeRunSettings::Load());
  EXPECT_EQ(s.conn->DefaultGaugeFont.Charset, gaugeedit::kDefaultCharset);
  EXPECT_EQ(s.conn->DefaultGaugeFont.ToQFont().family(), "WenQuanYi Micro Hei");
  SetLangOffsetLangId(1028);  // Chinese
  s.conn->LoadMakeRunSettings(TMakeRunSettings::Load());
  EXPECT_EQ(s.conn->DefaultGaugeFont.Name, "\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94");
  // The id goes back to 1033 before the last screen is made, which then gets the plain default
  // font; later tests also find this id.
  SetLangOffsetLangId(1033);
  Screen english;
  english.conn->LoadMakeRunSettings(TMakeRunSettings::Load());
  EXPECT_EQ(english.conn->DefaultGaugeFont, gaugeedit::RestoreDefaultGaugeFont());
  EXPECT_EQ(english.conn->TemplateDialogFolder, platform::ProgramFolder());
  const QList<QAction*> items = english.conn->LogoMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "&Logo");
  EXPECT_EQ(items[1]->text(), "&Flag");
  EXPECT_TRUE(items[0]->isChecked());
  items[1]->trigger();
  EXPECT_FALSE(items[0]->isChecked());  // one choice at a time
}

}  // namespace
}  // namespace talmik7::makerun
