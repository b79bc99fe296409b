/*
 * Runs the run configuration dialog on the live run and carries its settings there and back. The
 * options in the setup are copied into the form, the dialog runs modally, and only an accepted
 * dialog copies them back and replaces the screen's load test. While it is open, the form borrows
 * the main window's run-file tree and tool bar, and can ask for the current weather readings.
 */
#include "shell/MainRunConfig.h"

#include <cmath>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "graph/model/GphData.h"
#include "loadtest/LoadTesting.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "shell/Main.h"

namespace talmik7::shell {

namespace {
// Live weather channels.
}  // namespace

bool TRunConfigOpener::ExecuteRunConfig(TMakeRun& run, makerun::TRunConfigSetup& setup) {
  TRunConfigSettings settings = TRunConfigSettings::Load();
  TConfigForm form(*this, settings, &main_);
  form.Run = &run;
  form.Units = &main_.GraphView().GraphData().Units;
  form.TreeView = main_.RunFiles().Tree();
  form.TreeToolBar = main_.RunFiles().TreeToolBar();
  form.MappedFolder = setup.mappedFolder;
  form.MappedName = setup.mappedName;
  form.LoadControlOff = setup.loadControlOff;
  form.ControlRun = setup.controlRun;
  form.ApplyToGauges = setup.applyToGauges;
  form.ControlChannel = setup.controlChannel;
  form.ControlStart = setup.controlStart;
  form.ControlStop = setup.controlStop;
  form.CycleTesting = setup.cycleTesting;
  // The dialog works on a copy of the screen's load test.
  if (main_.MakeRun().LoadTesting()->Test())
    form.LoadTest = std::make_unique<loadtest::CycleTest>(*main_.MakeRun().LoadTesting()->Test());
  // Set only around exec, so RunConfigOpen and Form report the dialog exactly while it is on
  // screen.
  form_ = &form;
  const bool ok = form.exec() == QDialog::Accepted;
  form_ = nullptr;
  // The tree and its tool bar belong to the main window; the form lets go of them before it is
  // destroyed.
  form.TreeView = nullptr;
  form.TreeToolBar = nullptr;
  // On Cancel the setup and the screen's load test stay as they were, because the form worked on
  // copies.
  if (!ok) return false;
  setup.mappedFolder = form.MappedFolder;
  setup.mappedName = form.MappedName;
  setup.loadControlOff = form.LoadControlOff;
  setup.controlRun = form.ControlRun;
  setup.applyToGauges = form.ApplyToGauges;
  setup.controlChannel = form.ControlChannel;
  setup.controlStart = form.ControlStart;
  setup.controlStop = form.ControlStop;
  setup.cycleTesting = form.CycleTesting;
  if (form.LoadTest) main_.MakeRun().LoadTesting()->SetTest(*form.LoadTest);
  return true;
}

bool TRunConfigOpener::GetWeatherValues(double& humidity, double& temperature, double& pressure) {
  if (!main_.MakeRun().Connection()->Connected()) return false;
  const TMakeRun& run = main_.MakeRun().RunLoopGlue()->Run();
  const auto value = [&run](ChannelId id, double& out) {
    const std::int32_t i = run.FindChannel(id);
    // A negative index means that the run has no such channel.
    if (i < 0) return false;
    out = run.channelIndex[static_cast<std::size_t>(i)]->value;
    return !std::isnan(out);  // no reading yet
  };
  // Read into locals first, so that the caller's three values change together or not at all. If
  // humidity and temperature are there but pressure is still NaN, nothing is written and the
  // result is false.
  double h = 0.0, t = 0.0, p = 0.0;
  if (!value(ChannelType::Humidity, h) || !value(ChannelType::AirTemperature, t) || !value(ChannelType::AirPressure, p))
    return false;
  humidity = h;
  temperature = t;
  pressure = p;
  return true;
}

void TRunConfigOpener::TreeNodeChanged(TTreeNode* node) { main_.RunFiles().UpdateTreeMenu(node); }

}  // namespace talmik7::shell
