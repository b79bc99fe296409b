// What the run loop and the dyno link asked of the window and the parts
// around them, recorded; the link's own routines go to the link.
#pragma once

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "TestApplication.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunNeighbours.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::makerun {

// Stands in for both interfaces the run loop and the link call. A call is handled in one of three
// ways: passed on to `conn` when one is set, noted in a field for the test to read, or given a
// fixed answer that lets the caller carry on.
struct TWindowCalls : TMakeRunWindow, TMakeRunNeighbours {
  // TMakeRunWindow
  void ShowGraphScreen() override { ++graphScreenShown; }
  void ShowRunInCaption(const std::string& runPath) override { caption = runPath; }
  runloop::TRunNews& News() override { return news; }
  std::unique_ptr<TResultWindow> MakeGraphWindow(const std::string&, TMakeRunGraphLoader&, std::function<void()>,
                                                 bool) override {
    // No window is made, and the closing callback is dropped without being called.
    return nullptr;
  }
  // Without a link the answer is false, as if no search had been under way to end.
  bool EndPortSearch() override { return conn != nullptr && conn->EndPortSearch(); }
  bool SetupDialogOpen() override { return false; }
  void EnableConnectTimer() override {
    if (conn) conn->ConnectTimer->start();
  }
  void AfterResetRun() override {
    if (conn) conn->AfterResetRun();
  }
  void SetConnectedState(bool connected) override {
    if (conn) conn->SetConnectedState(connected);
  }
  void SetEditMode(bool) override {}
  void RefreshGauges(const TMakeRun&) override { ++gaugeRefreshes; }
  bool SetPointGaugeOnPanel() override { return true; }
  void SetPointGaugeKey(runloop::TGaugeKey) override {}
  void LoadActionExecute() override {}
  void CycleTestStep() override {}
  void LoadFileStep() override {}
  void ShowLoadTestStatus() override {}
  std::optional<runloop::TLoadTestTable> CycleTestTable() override { return std::nullopt; }
  void SaveControlRunLimits() override {}

  // TMakeRunNeighbours: the tree's folder is `treePath`.
  void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) override {
    // Hands back what SaveTreeExpansion stored last, but always as unmapped, since the mapping
    // flag and name are not kept there.
    path = treePath;
    mapped = false;
    mappedName.clear();
  }
  void SaveTreeExpansion(const std::string& path, bool, const std::string&) override { treePath = path; }
  int MapPath(const std::string&, const std::string&) override { return -1; }
  bool MakeRunShown() override { return true; }
  void StartRunLoopIfShown() override {}
  // No simulated dyno runs here.
  bool SimulatedDynoRunning() override { return false; }
  int SimulatedDynoPort() override { return 0; }
  void StopSimulatedDyno() override {}
  // The callback is dropped unrun: the true returned is the only go-ahead the caller gets.
  bool RecordingLetsGo(TCommand, std::function<void()>) override { return true; }
  void ApplyChannelRanges() override {}
  void UpdateGaugeTitles() override {}
  // A panel of `titledGauges` gauges, one retitled a call (each call noted).
  int UpdateGaugeTitlesFrom(int from, std::chrono::microseconds) override {
    // With `titledGauges` at 3, calls from 0, 1 and 2 note those indices and return 1, 2 and -1,
    // where -1 ends the round. With 0 gauges the first call returns -1 and notes nothing. The time
    // allowance is ignored.
    if (from >= titledGauges) return -1;
    titled.push_back(from);
    return from + 1 < titledGauges ? from + 1 : -1;
  }
  void DeferDialDrawing() override { dialsDeferred = true; }
  int ResumeDialDrawingFrom(int, std::chrono::microseconds) override {
    // One call finishes the job, whatever index it starts from.
    dialsDeferred = false;
    return -1;
  }
  bool dialsDeferred = false;
  int titledGauges = 0;
  std::vector<int> titled;
  void ReselectSetPointGauge() override {}
  void SetLoadChannels(const std::vector<ChannelId>&) override {}
  void SetGaugesTied(bool on) override { gaugesTied = on; }
  void SetLoadControlMode(bool) override {}
  void LoadPIDGains() override {}
  void SaveChannelSetPoints() override {}
  void RestoreChannelSetPoints() override {}
  void SetCycleTesting(bool) override {}
  void SetLoadFromFile(bool) override {}

  // Not owned; while it is null the forwarding calls do nothing. A link set here must outlive its
  // use.
  TMakeRunConnection* conn = nullptr;
  int graphScreenShown = 0;
  int gaugeRefreshes = 0;
  // Empty until SetGaugesTied is first called, so "never told" differs from "told false".
  std::optional<bool> gaugesTied;
  std::string caption;
  // Handed out by reference, so what a caller changes in it stays for the next one.
  runloop::TRunNews news;
  std::string treePath;
};

// The window's actions by the names the assertions use.
struct TCommandsByName {
  TCommandTable& table;
  // The name must be one CommandByName finds, as its result is dereferenced directly.
  QAction* operator[](const char* name) const { return table.Action(*CommandByName(name)); }
};

// Placed ahead of Qt members or as a first base, it has the application in place before they are
// built, because C++ constructs in declaration order.
struct AppFirst {
  AppFirst() { test::EnsureApplication(); }
};

}  // namespace talmik7::makerun
