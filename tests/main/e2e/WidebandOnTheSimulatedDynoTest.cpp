// The wideband air/fuel module end to end on the simulated dyno: its line
// failing mid-pull, and the module unplugged before the pull.
#include "AddOnSourcesFixture.h"
#include "WaitUntil.h"

namespace talmik7::shell {
namespace {

// The wideband module's line mid-pull, a step at a time, each lasting a
// number of the module's polls (or until the message bar names it as not
// answering): '-' answering at once, 'L' 400 ms late (inside a poll's
// wait), 'S' silent, 'F' each answer followed by a second frame of another
// value.
struct LineStep {
  char fault;
  std::size_t polls;       // this many of the module's commands
  bool untilTold = false;  // or fewer, once the bar names the module
};
struct LineCase {
  const char* id;
  std::vector<LineStep> steps;  // then answering again
  bool told;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.id; }

const LineCase kLineCases[] = {
    {"LateOnAndOff", {{'L', 2}, {'-', 2}, {'L', 2}, {'-', 2}, {'L', 2}, {'-', 2}, {'L', 2}}, false},
    {"SilentThenAnswering", {{'-', 5}, {'S', 60, true}}, true},
    // Named once six polls in a row met a second frame; the bound of polls
    // only ends the step for a module that never is.
    {"ASecondFrameAfterEachAnswer", {{'-', 5}, {'F', 60, true}}, true},
};

class WidebandLineMidPull : public AddOnSources, public ::testing::WithParamInterface<LineCase> {};

// A wideband module whose line fails mid-pull is in the whole pull while it
// answers. Answering late on and off (400 ms late, inside a poll's wait) it
// answers every request: each air/fuel point is kept and nothing is said.
// Silent, or following each answer with a second frame, it is named on the
// message bar while it is not read and in the saved message, and recording
// again as soon as it answers alone. Every kept value is one the module
// answered to its own poll: 14.70, and 13.20 from a silence on; never the
// second frames' 9.99.
TEST_P(WidebandLineMidPull, AModuleThatAnswersAgainIsRecordingAgain) {
  const LineCase& c = GetParam();
  constexpr float kBefore = 14.70f, kAfter = 13.20f;
  constexpr std::uint16_t kSecondFrame = 999;
  constexpr std::size_t kPollsBack = 20;  // answering alone after the faults, then the stop
  auto module = std::make_shared<sim::SimWidebandModule>();
  module->Set([&](sim::SimWidebandModule::State& s) { s.secondFrameRatio = kSecondFrame; });
  hid.Add(module);
  ASSERT_NO_FATAL_FAILURE(Connect());
  UseSystem("Lambrex");
  Tick();
  ASSERT_NO_FATAL_FAILURE(WaitForRatio());

  TMain& main = Main();
  main.Action(TCommand::SampleAction)->trigger();
  Tick();
  ASSERT_TRUE(test::WaitUntil([this] { return box.Sampling(); }));
  std::vector<std::string> bars;  // as they changed
  int driven = 0;                 // ms of the drum's ramp
  // The loop's passes, 50 ms of the box's time each, until the condition
  // holds (bounded only against a hang).
  const auto runUntil = [&](const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
      if (bound.elapsed() > 60000) return false;
      for (int i = 0; i < 50; ++i, ++driven) {
        box.SetDrumSpeed(0, kCruiseFps + 0.01 * driven);
        box.Advance(0.001);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Tick();
      const std::string bar = MessageBar();
      if (bars.empty() || bars.back() != bar) {
        if (bar.find("stopped answering") != std::string::npos) Shot(&main, "source-dropped");
        bars.push_back(bar);
      }
    }
    return true;
  };
  const auto told = [&] { return MessageBar().find("stopped answering") != std::string::npos; };
  // A silent module answers another ratio once it answers again: set with
  // the silence, so that no answer before it carries it.
  const auto setFault = [&](char fault) {
    module->SetLineFault(fault == 'L' ? sim::LineFault::Late : sim::LineFault::None);
    module->Set([&](sim::SimWidebandModule::State& s) {
      s.secondFrame = fault == 'F';
      s.silent = fault == 'S';
      if (s.silent) sim::SimWidebandModule::PutWord(&s.live[12], static_cast<std::uint16_t>(std::lround(kAfter * 100)));
    });
  };
  const bool silentCase =
      std::any_of(c.steps.begin(), c.steps.end(), [](const LineStep& step) { return step.fault == 'S'; });
  // How long the module was not read (from its fault on to its fault off),
  // and until the bar said it was sampling it again.
  QElapsedTimer faulted;
  double faultMs = 0, backMs = 0;
  for (const LineStep& step : c.steps) {
    if ((step.fault == 'S' || step.fault == 'F') && !faulted.isValid()) faulted.start();
    setFault(step.fault);
    const std::size_t sent = module->Commands().size();
    ASSERT_TRUE(runUntil([&] {
      const std::size_t polls = module->Commands().size() - sent;
      return polls >= step.polls || (step.untilTold && told());
    })) << "step "
        << step.fault;
  }
  setFault('-');
  if (faulted.isValid()) faultMs = static_cast<double>(faulted.nsecsElapsed()) / 1e6;
  const std::size_t answering = module->Commands().size();
  ASSERT_TRUE(runUntil([&] { return !told() && module->Commands().size() >= answering + kPollsBack; }));
  if (faulted.isValid()) backMs = static_cast<double>(faulted.nsecsElapsed()) / 1e6;
  WhenModalShows([](QWidget* w) { w->close(); });
  main.Action(TCommand::SampleAction)->trigger();
  Tick();
  const std::string saved = MessageBar();
  UntilResultClosed();
  for (const std::string& t : PromptTexts()) EXPECT_EQ(t.find("Error saving run!"), std::string::npos) << t;
  const std::string path = Loop().FLastRunPath;  // as the program saved it
  const std::vector<std::string> toldBars{"Sampling...", "Lambrex stopped answering.", "Sampling..."};
  EXPECT_EQ(bars, c.told ? toldBars : std::vector<std::string>{"Sampling..."});
  EXPECT_EQ(saved, std::filesystem::path(path).filename().string() + " has been saved." +
                       (c.told ? "  Lambrex stopped answering during the run." : ""));

  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  TRunData loaded;
  ASSERT_NO_FATAL_FAILURE(LoadSavedRun(path, loaded));
  const TFloatData* afr = FloatChannel(loaded, "*LBX-AFR");
  ASSERT_NE(afr, nullptr);
  const std::size_t n = afr->Values.size();
  ASSERT_GT(n, 40u);
  const double spacingMs = 1000.0 * afr->Times.back() / static_cast<double>(n - 1);
  // From the first point with a value (those before the pull's first poll
  // have no sample before them): every point kept but those of the one gap
  // while the module was not read.
  std::size_t first = 0;
  while (first < n && !std::isfinite(afr->Values[first])) ++first;
  ASSERT_LT(first, n);
  std::size_t gaps = 0, gap = 0, longest = 0;
  bool afterGap = false;
  for (std::size_t i = first; i < n; ++i) {
    const float v = afr->Values[i];
    if (!std::isfinite(v)) {
      gaps += gap == 0 ? 1 : 0;
      longest = std::max(longest, ++gap);
      continue;
    }
    afterGap = afterGap || gap > 0;
    gap = 0;
    EXPECT_NEAR(v, afterGap && silentCase ? kAfter : kBefore, 1e-4) << "point " << i << " of " << n;
  }
  EXPECT_EQ(gaps, c.told ? 1u : 0u);
  if (c.told) {
    // The gap spans the fault, and ends once the module is read again.
    EXPECT_GE(static_cast<double>(longest) * spacingMs, faultMs * 3 / 4) << "the fault shows";
    EXPECT_LE((static_cast<double>(longest) - 2) * spacingMs, backMs) << "recording again once it answers";
  }
}

INSTANTIATE_TEST_SUITE_P(LateOrSilent, WidebandLineMidPull, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.id); });

// A wideband module unplugged before the pull leaves a whole run: nothing
// it should hold is missing, so it is saved as any run, not as a partial one.
TEST_F(AddOnSources, AWidebandModuleUnpluggedBeforeThePullLeavesAWholeRun) {
  auto module = std::make_shared<sim::SimWidebandModule>();
  hid.Add(module);
  ASSERT_NO_FATAL_FAILURE(Connect());
  UseSystem("Lambrex");
  Tick();
  ASSERT_NO_FATAL_FAILURE(WaitForRatio());
  module->Unplug();
  // Until the program has seen it gone (bounded only against a hang).
  const auto silent = [&] {
    const std::vector<std::string>& s = Glue().Run().silentSources;
    return std::find(s.begin(), s.end(), "Lambrex") != s.end();
  };
  for (int i = 0; i < 2000 && !silent(); ++i) {
    box.Advance(0.25);
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(silent());
  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  for (const std::string& t : PromptTexts()) EXPECT_EQ(t.find("Error saving run!"), std::string::npos) << t;
  EXPECT_EQ(Main().MakeRun().RunLoopGlue()->Loop().FLastRunPath, path);
}

}  // namespace
}  // namespace talmik7::shell
