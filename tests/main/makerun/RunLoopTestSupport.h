// A scripted acquisition library and main window for driving the run loop
// headless, tick by tick.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Makeruninfo.h"
#include "acqlib/AcqLibrary.h"
#include "runfiles/RunRecovery.h"
#include "runloop/KeyLatch.h"
#include "runloop/RunLoop.h"
#include "runloop/RunLoopHost.h"

namespace talmik7::test {

using namespace talmik7::acqlib;
using namespace talmik7::runloop;

class ScriptedLibrary : public TAcqLibrary {
 public:
  std::uint16_t CardCheck(TMakeRun*) override { return 0; }
  std::uint16_t ResetRun(TMakeRun*) override;
  // Answers as a box that began, or did not (begins false).
  void BeginRun(TMakeRun* run) override;
  // Takes the next scripted result (0 when the script is empty).
  std::uint16_t UpdateGauges(TMakeRun* run) override;
  // Answers `samples` with the stop's status bits `endStatus`.
  std::uint32_t EndRun(TMakeRun* run) override;
  std::uint8_t SaveData(TMakeRun* run) override;
  double Calibrate(std::uint32_t, double, std::int32_t) override { return 0.0; }
  std::uint16_t SetStrCallBack(TStrCallBack) override { return 0; }
  std::int32_t Detach() override { return 0; }

  std::deque<std::uint16_t> updates;
  std::uint32_t samples = 100;
  std::uint16_t endStatus = 0;
  bool begins = true;
  bool saveWorks = true;
  // Results of the next saves (before saveWorks is looked at); a kept run
  // takes the path it was asked for.
  std::deque<std::uint8_t> saveResults;
  // The paths asked for, and how many re-arms had come before each.
  std::vector<std::string> savePaths;
  std::vector<int> resetsBeforeSave;
  std::string savedPath = "/runs/RunFile_012.drf";
  int beginRuns = 0, endRuns = 0, saves = 0, resets = 0, polls = 0;
};

class ScriptedHost : public TRunLoopHost {
 public:
  ScriptedHost() {
    QObject::connect(&news, &TRunNews::RunSaved, [this](const std::string& path) { savedFiles.push_back(path); });
  }
  // Steps wait until RunLater, as in the event loop after the tick.
  void Later(std::function<void()> step) override { later.push_back(std::move(step)); }
  // Runs the waiting steps in order, and those they hand on.
  void RunLater();
  bool RunLoopTimerEnabled() override { return timer; }
  void SetRunLoopTimerEnabled(bool on) override { timer = on; }
  bool MainWindowActive() override { return mainActive; }
  bool MainWindowHasFocus() override { return mainFocus; }
  bool MessageFormOpen() override { return messageOpen; }
  bool MessageFormActive() override { return messageOpen; }
  // Opens the form and calls whileMessageShown until something closes it
  // (at most 20 times; then the operator presses OK).
  void ShowMessageForm(const std::string& text) override;
  void CloseMessageForm() override {
    messageOpen = false;
    ++messageCloses;
  }
  bool GraphWindowOpen() override { return graphOpen; }
  bool GraphWindowActive() override { return graphOpen; }
  void ShowMakeRunGraph(const std::string& runPath) override;
  void GraphSavedRun(const std::string& runPath) override { graphedRuns.push_back(runPath); }
  void CloseGraphWindow() override {
    graphOpen = false;
    ++graphCloses;
  }
  bool SetupDialogOpen() override { return setupOpen; }
  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    errorBoxes.push_back(caption + "|" + text);
  }
  // Takes the next scripted answer (No when the script is empty).
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.push_back(caption + "|" + text);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void SetBarText(int bar, const std::string& text, TColor textColor, TColor backColor) override;
  void RepaintNow() override {}
  bool ActionChecked(TRunAction action) override { return checked[action]; }
  void SetActionChecked(TRunAction action, bool on) override { checked[action] = on; }
  void SetActionAllowed(TRunAction action, bool on) override { enabled[action] = on; }
  void SetLamp(TRunLamp lamp, bool on) override { lamps[lamp] = on; }
  void SetEBrakeButtonDown(bool down) override { ebrakeDown = down; }
  bool SetPointControlsEnabled() override { return setPointEnabled; }
  void DisableSetPointControls() override { setPointEnabled = false; }
  void ShowGraphScreen() override { ++graphScreens; }
  void SetConnectedState(bool connected) override { connectedStates.push_back(connected); }
  void EnableConnectTimer() override { connectTimer = true; }
  void AfterResetRun() override { ++afterResets; }
  void SetEditMode(bool on) override { editMode = on; }
  void LoadActionExecute() override { ++loadActions; }
  void CycleTestStep() override { ++cycleSteps; }
  void LoadFileStep() override { ++loadFileSteps; }
  void ShowLoadTestStatus() override { ++loadTestStatus; }
  std::optional<TLoadTestTable> CycleTestTable() override { return table; }
  void SaveControlRunLimits() override {}
  void UpdateCaption(const std::string& runPath) override { caption = runPath; }
  std::string GetNextRunNameAfter(const std::string& runPath) override { return runPath + ".next"; }
  TRunNews& News() override { return news; }
  // The runs a killed save left aside are the real folder's (none in the
  // scripted ones).
  std::vector<std::string> RecoverInterruptedRuns(const std::string& folder) override {
    std::vector<std::string> names;
    for (const RecoveredRun& run : talmik7::RecoverInterruptedRuns(folder)) names.push_back(run.to);
    return names;
  }
  void RefreshGauges(const TMakeRun&) override { ++refreshes; }
  bool SetPointGaugeOnPanel() override { return setPointGauge; }
  void SetPointGaugeKey(TGaugeKey key) override { gaugeKeys.push_back(key); }

  bool timer = false, mainActive = true, mainFocus = true, setupOpen = false;
  bool messageOpen = false, graphOpen = false;
  std::function<void()> whileMessageShown, whileGraphShown;
  TRunNews news;
  std::vector<std::string> messagesShown, graphsShown, errorBoxes, questions, savedFiles, graphedRuns;
  std::deque<bool> answers;
  std::deque<std::function<void()>> later;
  int messageCloses = 0, graphCloses = 0;
  struct Bar {
    std::string text;
    TColor textColor = clBlack, backColor = clBtnFace;
  } bars[2];
  // Every text the message bar was given, in order.
  std::vector<std::string> messageBarTexts;
  std::map<TRunAction, bool> checked, enabled;
  std::map<TRunLamp, bool> lamps;
  bool ebrakeDown = false, setPointEnabled = true, setPointGauge = true, editMode = true;
  bool connectTimer = false;
  std::vector<bool> connectedStates;
  int graphScreens = 0, afterResets = 0, loadActions = 0, cycleSteps = 0, loadFileSteps = 0, loadTestStatus = 0,
      refreshes = 0;
  std::optional<TLoadTestTable> table;
  std::string caption;
  std::vector<TGaugeKey> gaugeKeys;
};

// The live updates made in the tick; the end of a run (and its begin) is
// made at once too, but while `hold` is set its result is not handed over
// until WaitRunEnd (as a save still on the line on the acquisition thread).
class HeldRunEnds : public TLiveUpdates {
 public:
  explicit HeldRunEnds(TAcqLibrary& library) : direct_(library) {}
  bool TakeUpdate(TMakeRun& run, std::uint16_t& result) override { return direct_.TakeUpdate(run, result); }
  void StartUpdate(TMakeRun& run) override { direct_.StartUpdate(run); }
  void Settle() override {}
  void Drop() override {}
  void StartRunEnd(TMakeRun& run, const TRunEnd& job) override {
    begin_ = job.begin;
    if (!begin_) ++runEnds;
    direct_.StartRunEnd(run, job);
  }
  bool TakeRunEnd(TMakeRun& run, TRunEndResult& result) override {
    return (!hold || (begin_ && !holdBegins)) && direct_.TakeRunEnd(run, result);
  }
  void WaitRunEnd() override { hold = false; }

  // Holds the ends (and, with holdBegins, the begins too).
  bool hold = false, holdBegins = false;
  int runEnds = 0;

 private:
  TDirectUpdates direct_;
  bool begin_ = false;
};

// What the end of a recording told away from the make-run screen, and where.
struct ToldOutcomes : TOutcomeTeller {
  TLanding Where() override { return where; }
  void TellOutcome(TLanding landing, const TRunOutcome& outcome) override { told.emplace_back(landing, outcome); }
  // Where a command leaves the operator.
  TLanding where = TLanding::Command;
  std::vector<std::pair<TLanding, TRunOutcome>> told;
};

// A connected run loop over a record with drum speed (id 2), engine speed
// (id 3) and "% Braking" (id 9), tire speed rating 150.
struct RunLoopRig {
  RunLoopRig();
  // One timer tick with the given UpdateGauges result, then the steps it
  // handed on (the event loop runs them before the next tick).
  void Tick(std::uint16_t r = 0);
  THWChannel& Channel(std::uint32_t id);
  // Starts a run with the Sample action and checks it is sampling.
  void StartRun();

  TMakeRun run;
  ScriptedLibrary lib;
  platform::ManualClock clock{1000};
  TKeyLatch keys;
  ScriptedHost host;
  HeldRunEnds ends{lib};
  TRunLoop loop{run, lib, clock, keys, host, ends};
  ToldOutcomes told;
};

}  // namespace talmik7::test
