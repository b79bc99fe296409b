/*
 * Plays a run loop against a scripted acquisition library and main window. The library answers
 * from queues and flags that the test sets, while the host records what the loop shows and holds
 * back the steps it defers. RunLoopRig joins both to a run record and a real TRunLoop. Its Tick
 * queues one gauge result, runs the loop once and then drains the deferred steps.
 */
#include "RunLoopTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace talmik7::test {

std::uint16_t ScriptedLibrary::ResetRun(TMakeRun*) {
  ++resets;
  return 0;
}

void ScriptedLibrary::BeginRun(TMakeRun* run) {
  ++beginRuns;
  // BeginRun returns nothing, so this status bit carries the outcome; the other bits are kept.
  run->status = static_cast<std::uint16_t>(begins ? run->status & ~TMakeRun::kStatusNotBegun
                                                  : run->status | TMakeRun::kStatusNotBegun);
}

std::uint16_t ScriptedLibrary::UpdateGauges(TMakeRun*) {
  ++polls;
  if (updates.empty()) return 0;
  const std::uint16_t r = updates.front();
  updates.pop_front();
  return r;
}

std::uint32_t ScriptedLibrary::EndRun(TMakeRun* run) {
  ++endRuns;
  constexpr std::uint16_t kStop = TMakeRun::kStatusCountsUnknown | TMakeRun::kStatusLostAtStop;
  // Both stop bits are cleared first, so one set by an earlier stop does not linger when endStatus
  // is 0.
  run->status = static_cast<std::uint16_t>((run->status & ~kStop) | endStatus);
  return samples;
}

std::uint8_t ScriptedLibrary::SaveData(TMakeRun* run) {
  ++saves;
  savePaths.push_back(run->RunPath());
  resetsBeforeSave.push_back(resets);
  if (!saveResults.empty()) {
    const std::uint8_t r = saveResults.front();
    saveResults.pop_front();
    return r;
  }
  if (!saveWorks) return kSaveFailed;
  // An unscripted save moves the run, by default from /runs/RunFile_012 to /runs/RunFile_012.drf.
  run->SetRunPath(savedPath);
  return kSaveComplete;
}

void ScriptedHost::RunLater() {
  while (!later.empty()) {
    std::function<void()> step = std::move(later.front());
    // Taken off the queue before it runs, because the step may itself append to the queue.
    later.pop_front();
    step();
  }
}

void ScriptedHost::ShowMessageForm(const std::string& text) {
  messagesShown.push_back(text);
  messageOpen = true;
  // Without a callback the form closes at once, as if OK were pressed.
  for (int i = 0; i < 20 && messageOpen && whileMessageShown; ++i) whileMessageShown();
  messageOpen = false;
}

void ScriptedHost::ShowMakeRunGraph(const std::string& runPath) {
  graphsShown.push_back(runPath);
  graphOpen = true;
  for (int i = 0; i < 20 && graphOpen && whileGraphShown; ++i) whileGraphShown();
  graphOpen = false;
}

void ScriptedHost::SetBarText(int bar, const std::string& text, TColor textColor, TColor backColor) {
  // A failed assertion returns from here, before bars is indexed out of range.
  ASSERT_TRUE(bar == 0 || bar == 1);
  bars[bar] = {text, textColor, backColor};
  if (bar == kMessageBar) messageBarTexts.push_back(text);
}

RunLoopRig::RunLoopRig() {
  auto group = std::make_unique<THardware>();
  for (std::uint32_t id : {2u, 3u, 9u}) {
    auto c = std::make_unique<THWChannel>();
    c->id = ChannelId(id);
    group->channels.push_back(std::move(c));
  }
  run.hardwareList.push_back(std::move(group));
  run.BuildChannelIndex();
  run.tireSpeedRating = 150.0;
  run.SetRunPath("/runs/RunFile_012");
  loop.SetConnected(true);
  loop.End().SetTeller(&told);
  loop.StartRunLoop();
}

void RunLoopRig::Tick(std::uint16_t r) {
  // Appended last: with 5 already queued, Tick(0) polls 5 and leaves 0 for a later poll.
  lib.updates.push_back(r);
  loop.RunLoop();
  host.RunLater();
}

THWChannel& RunLoopRig::Channel(std::uint32_t id) {
  return *run.channelIndex.at(static_cast<std::size_t>(run.FindChannel(ChannelId(static_cast<std::int32_t>(id)))));
}

void RunLoopRig::StartRun() {
  loop.SampleActionExecute();
  Tick();
  // A failure here ends only StartRun; the calling test carries on.
  ASSERT_EQ(loop.FRunState, Sampling);
}

}  // namespace talmik7::test

// Under the leak checker: fontconfig keeps a few allocations of its own for
// the life of the process, and so does D-Bus in a case that runs the suite
// again on a display of its own (the X11 platform connects to the session
// bus).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus-1\n";
}
