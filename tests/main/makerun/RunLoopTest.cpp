#include <gtest/gtest.h>

#include "RunLoopTestSupport.h"

namespace talmik7::test {
namespace {

TEST(RunLoop, ArmedSamplingResultArmed) {
  RunLoopRig rig;
  EXPECT_EQ(rig.host.bars[kTimerBar].text, " 00:00");
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Clear Area Behind Dive!");
  EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clYellow);

  rig.StartRun();
  EXPECT_EQ(rig.lib.beginRuns, 1);
  EXPECT_TRUE(rig.host.lamps[TRunLamp::Sampling]);
  EXPECT_FALSE(rig.host.enabled[TRunAction::MakeRun]);
  EXPECT_TRUE(rig.host.enabled[TRunAction::EndRun]);
  EXPECT_FALSE(rig.host.editMode);
  rig.clock.Advance(65'000);
  rig.Tick();
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Sampling...");
  EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clLime);
  EXPECT_EQ(rig.host.bars[kTimerBar].text, " 01:05");

  rig.Tick(1);  // the dyno's sample button ends the run
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  EXPECT_EQ(rig.lib.saves, 1);
  EXPECT_FALSE(rig.host.lamps[TRunLamp::Sampling]);
  EXPECT_FALSE(rig.host.checked[TRunAction::Sample]);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "RunFile_012.drf has been saved.");
  EXPECT_EQ(rig.loop.FLastRunPath, "/runs/RunFile_012.drf");
  EXPECT_EQ(rig.run.RunPath(), "/runs/RunFile_012.drf.next");
  EXPECT_EQ(rig.host.caption, "/runs/RunFile_012.drf.next");
  EXPECT_EQ(rig.lib.resets, 1);  // re-armed after the run

  rig.Tick();  // shows the result graph; the operator closes it
  ASSERT_EQ(rig.host.graphsShown.size(), 1u);
  EXPECT_EQ(rig.host.graphsShown[0], "/runs/RunFile_012.drf");
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_TRUE(rig.host.messagesShown.empty());
}

TEST(RunLoop, SampleButtonClosesTheResultGraphAndTheMessage) {
  RunLoopRig rig;
  rig.StartRun();
  rig.Tick(1);
  rig.host.whileGraphShown = [&] { rig.Tick(1); };
  rig.Tick();
  EXPECT_EQ(rig.host.graphCloses, 1);
  EXPECT_EQ(rig.loop.FRunState, Armed);

  rig.run.flags |= TMakeRun::kFlagEBrakeRequest;  // a refused start queues a message
  rig.run.status |= TMakeRun::kStatusEBrakeDeclared;
  rig.host.whileMessageShown = [&] { rig.Tick(1); };
  rig.Tick(1);
  EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
  rig.Tick();
  EXPECT_EQ(rig.host.messagesShown, std::vector<std::string>{"Emergency brake on!"});
  EXPECT_EQ(rig.host.messageCloses, 1);
  EXPECT_FALSE(rig.host.checked[TRunAction::Sample]);
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
}

// How a stop request ends, by samples recorded and whether the save works.
TEST(RunLoop, EndOfRunOutcomes) {
  struct Case {
    std::uint32_t samples;
    bool saveWorks;
    RunState state;
    const char* queued;
    int saves;
    std::uint16_t endStatus = 0;
  } cases[] = {
      {29, true, ShowingMessages, "Error ending run!", 0},
      {30, true, ShowingResult, nullptr, 1},
      // The box answers but did not give its counts: what it holds is saved.
      {endrun::kFewestKept, true, ShowingResult, nullptr, 1, TMakeRun::kStatusCountsUnknown},
      // Every free name tried, then the operator let the run go.
      {500, false, ShowingMessages, "Error saving run!", kSaveAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    RunLoopRig rig;
    rig.lib.samples = c.samples;
    rig.lib.endStatus = c.endStatus;
    rig.lib.saveWorks = c.saveWorks;
    rig.StartRun();
    rig.keys.Press(TKey::Enter);
    rig.Tick();
    EXPECT_EQ(rig.loop.FRunState, c.state);
    EXPECT_EQ(rig.lib.saves, c.saves);
    EXPECT_EQ(rig.run.RunPath(), c.state == ShowingResult ? "/runs/RunFile_012.drf.next"
                                 : c.saves                ? "/runs/RunFile_012.next.next.next"
                                                          : "/runs/RunFile_012");
    if (c.queued) {
      rig.Tick();
      EXPECT_EQ(rig.host.messagesShown, std::vector<std::string>{c.queued});
      rig.Tick();
      EXPECT_EQ(rig.loop.FRunState, Armed);
      EXPECT_TRUE(rig.host.graphsShown.empty());
    }
  }
}

// A save that kept nothing is tried under the next free names before the
// box is re-armed, then again while the operator wants; the operator is
// told where the run went. A partial run kept is shown with where it is.
TEST(RunLoop, NoPullIsLostToAFailedSave) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> results;
    std::vector<bool> answers;
    int saves;
    const char* message;  // shown before the graph: queued, or in an error box
    bool graph;
  };
  const std::uint8_t kF = kSaveFailed, kC = kSaveComplete, kP = kSavePartial;
  const Case cases[] = {
      {"second name free", {kF, kC}, {}, 2, "/runs/RunFile_012.next has been saved.", true},
      {"after the operator's yes",
       {kF, kF, kF, kF, kC},
       {true},
       5,
       "/runs/RunFile_012.next.next.next.next has been saved.",
       true},
      {"let go", {kF, kF, kF, kF, kF, kF}, {true, false}, 6, "Error saving run!", false},
      {"part kept",
       {kP},
       {},
       1,
       "Dive Electronics Error|Error saving run!  Part of the run was kept in /runs/RunFile_012",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunLoopRig rig;
    rig.lib.saveResults.assign(c.results.begin(), c.results.end());
    rig.host.answers.assign(c.answers.begin(), c.answers.end());
    rig.StartRun();
    const int resets = rig.lib.resets;
    rig.keys.Press(TKey::Enter);
    rig.Tick();
    EXPECT_EQ(rig.lib.saves, c.saves);
    EXPECT_EQ(rig.host.questions.size(), c.answers.size());
    // The box was re-armed only once the run was saved or let go.
    for (int before : rig.lib.resetsBeforeSave) EXPECT_EQ(before, resets);
    EXPECT_EQ(rig.lib.resets, resets + 1);
    // Each attempt under a new name.
    for (std::size_t i = 1; i < rig.lib.savePaths.size(); ++i)
      EXPECT_EQ(rig.lib.savePaths[i], rig.lib.savePaths[i - 1] + ".next");
    rig.Tick();
    const auto& told = rig.host.errorBoxes.empty() ? rig.host.messagesShown : rig.host.errorBoxes;
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), c.message);
    for (int i = 0; i < 3; ++i) rig.Tick();
    EXPECT_EQ(rig.host.graphsShown.size(), c.graph ? 1u : 0u);
    EXPECT_EQ(rig.loop.FRunState, Armed);
  }
}

TEST(RunLoop, AlarmWhileSamplingSavesShowsItThenTheResult) {
  RunLoopRig rig;
  rig.StartRun();
  rig.run.status |= TMakeRun::kStatusMaxBrakeTemp;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
  EXPECT_EQ(rig.lib.saves, 1);
  rig.run.status = 0;
  rig.Tick();  // the message
  rig.Tick();  // queue drained
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  rig.Tick();  // the result graph
  EXPECT_EQ(rig.host.messagesShown, std::vector<std::string>{"Max brake temperature! Sampling ended and run saved."});
  EXPECT_EQ(rig.host.graphsShown, std::vector<std::string>{"/runs/RunFile_012.drf"});
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);

  // A failed save says so, with two blanks at each joint, and shows no graph.
  rig.lib.saveWorks = false;
  rig.StartRun();
  rig.run.status |= TMakeRun::kStatusLowAir;
  rig.Tick();
  rig.Tick();
  EXPECT_EQ(rig.host.messagesShown.back(), "Low air pressure!  Sampling ended.  Error saving run!");
  rig.run.status = 0;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.host.graphsShown.size(), 1u);
}

TEST(RunLoop, AlarmsInOrder) {
  struct Case {
    std::uint16_t status;
    double speed1, speed2;
    const char* text;
  } cases[] = {
      {0, 150, 150, nullptr},  // at the rating is not over it
      {0x1000, 0, 0, "Max Speed Differential!"},
      {0x1100, 0, 0, "Max brake temperature!"},
      {0x1104, 0, 0, "Low air pressure!"},
      {0x1104, 0, 151, "Max tire speed!"},
      {0x1104, 151, 0, "Max tire speed!"},
      {0x1124, 151, 151, "Dive too cold!"},
      {0x0001 | 0x0002 | 0x0040, 0, 0, nullptr},  // not alarms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RunLoopRig rig;
    auto second = std::make_unique<THWChannel>();
    second->id = ChannelType::SecondDrumSpeed;
    rig.run.hardwareList[0]->channels.push_back(std::move(second));
    rig.run.BuildChannelIndex();
    rig.run.status = c.status;
    rig.Channel(2).value = c.speed1;
    rig.Channel(0x10002).value = c.speed2;
    std::string text = "untouched";
    EXPECT_EQ(rig.loop.CheckAlarms(text), c.text ? 3 : 0);
    EXPECT_EQ(text, c.text ? c.text : "untouched");
  }
}

TEST(RunLoop, StartRefusedByAlarmOrBrake) {
  struct Case {
    std::uint16_t status, flags;
    const char* queued;
  } cases[] = {
      {0x0020, 0, "Dive too cold!"},
      {0x0002, 0x0004, "Emergency brake on!"},
      {0x0042, 0, "Emergency brake on!"},
      {0x0040, 0x0004, nullptr},  // the brake test does not apply to this dyno
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RunLoopRig rig;
    rig.run.status = c.status;
    rig.run.flags = c.flags;
    rig.keys.Press(TKey::Enter);
    rig.Tick();
    if (!c.queued) {
      EXPECT_EQ(rig.loop.FRunState, Sampling);
      continue;
    }
    EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
    EXPECT_EQ(rig.lib.beginRuns, 0);
    rig.Tick();
    EXPECT_EQ(rig.host.messagesShown, std::vector<std::string>{c.queued});
  }
}

// A start the box did not take (it did not answer the begin): the screen
// never says it samples, the operator reads why at once, and the next Enter
// starts the run.
TEST(RunLoop, AStartTheBoxDidNotTakeIsToldAndTheNextEnterStarts) {
  RunLoopRig rig;
  rig.lib.begins = false;
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  const std::string told =
      "Error starting run!  The dyno electronics did not answer the start: nothing is being recorded.";
  EXPECT_EQ(rig.lib.beginRuns, 1);
  EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Error starting run!");
  EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clRed);
  EXPECT_FALSE(rig.host.lamps[TRunLamp::Sampling]);
  EXPECT_FALSE(rig.host.checked[TRunAction::Sample]);
  for (TRunAction a : {TRunAction::MakeRun, TRunAction::EditMode, TRunAction::ConfigRun})
    EXPECT_TRUE(rig.host.enabled[a]);
  EXPECT_FALSE(rig.host.enabled[TRunAction::EndRun]);
  rig.Tick();
  EXPECT_EQ(rig.host.messagesShown, std::vector<std::string>{told});
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  rig.lib.begins = true;
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  EXPECT_TRUE(rig.host.lamps[TRunLamp::Sampling]);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Sampling...");
}

// The box lost at the stop (silent past the link's bound): nothing is saved
// and the box is not re-armed (it may still hold the pull); the screen goes
// disconnected and polls again, and the bar says what happened (a run the
// operator kept is said not saved, never "saved"); what waited for the end
// of the run (a close) goes on. The same when the loop is stopped while
// sampling.
TEST(RunLoop, ABoxLostAtTheStopIsToldAndNotReArmed) {
  const std::string notSaved = "The run was not saved: the dyno electronics stopped answering at its end.";
  for (const TKey stop : {TKey::Enter, TKey::Escape, TKey::Count}) {
    SCOPED_TRACE(static_cast<int>(stop));
    RunLoopRig rig;
    rig.lib.samples = endrun::kFewestKept;
    rig.lib.endStatus = TMakeRun::kStatusLostAtStop | TMakeRun::kStatusCountsUnknown;
    rig.StartRun();
    if (stop == TKey::Count) {
      // Only the owner of the end ends the pull; the loop stops after it.
      EXPECT_FALSE(rig.loop.StopRunLoop());
      EXPECT_EQ(rig.loop.FRunState, Sampling);
      rig.loop.End().Abandon();
      EXPECT_TRUE(rig.loop.StopRunLoop());
      EXPECT_EQ(rig.host.bars[kMessageBar].text, "Run ended without save!");
    } else {
      rig.ends.hold = true;
      rig.keys.Press(stop);
      rig.Tick();
      ASSERT_EQ(rig.loop.FRunState, Saving);
      bool waited = false;
      EXPECT_FALSE(rig.loop.End().Then(TLanding::Close, [&] { waited = true; }));
      rig.ends.hold = false;
      rig.Tick();
      EXPECT_TRUE(waited);
      EXPECT_FALSE(rig.loop.Connected());
      EXPECT_EQ(rig.host.bars[kMessageBar].text,
                "Dive Electronics is not responding.  " +
                    (stop == TKey::Enter ? notSaved : std::string("Run ended without save!")));
      EXPECT_EQ(rig.host.connectedStates, std::vector<bool>{false});
      EXPECT_TRUE(rig.host.connectTimer);
      rig.Tick();
    }
    EXPECT_EQ(rig.loop.FRunState, Stopped);
    EXPECT_EQ(rig.lib.endRuns, 1);
    EXPECT_EQ(rig.lib.saves, 0);
    EXPECT_EQ(rig.lib.resets, 0);
    EXPECT_TRUE(rig.host.messagesShown.empty());
    for (const std::string& text : rig.host.messageBarTexts) EXPECT_EQ(text.find("saved."), std::string::npos) << text;
  }
}

// Sets up each state, raises the hard-stop bit and follows it until it clears.
TEST(RunLoop, HardStopFromEveryState) {
  for (RunState from : {Armed, Sampling, ShowingResult, ShowingMessages, HardStop}) {
    SCOPED_TRACE(from);
    RunLoopRig rig;
    bool raised = false;
    const auto raise = [&] {
      if (raised) return;
      raised = true;
      rig.run.status |= TMakeRun::kStatusOverSpeed;
      rig.Tick();  // runs inside the open window
    };
    switch (from) {
      case Sampling:
        rig.StartRun();
        break;
      case ShowingResult:
        rig.StartRun();
        rig.Tick(1);
        rig.host.whileGraphShown = raise;
        break;
      case ShowingMessages:
        rig.loop.MessageQueue()->Push("first");
        rig.loop.MessageQueue()->Push("second");
        rig.loop.FRunState = ShowingMessages;
        rig.host.whileMessageShown = raise;
        break;
      case HardStop:
        rig.loop.FRunState = HardStop;
        break;
      default:
        break;
    }
    if (from == Armed || from == Sampling || from == HardStop) raise();
    if (rig.loop.FRunState != HardStop) rig.Tick();
    rig.host.whileMessageShown = [&] { rig.Tick(); };  // the 412 window stays while the bit does
    EXPECT_EQ(rig.loop.FRunState, HardStop);
    EXPECT_FALSE(rig.host.graphOpen);
    EXPECT_TRUE(rig.loop.MessageQueue()->IsEmpty());
    if (from == Sampling) {
      EXPECT_EQ(rig.lib.saves, 0);
    }
    if (from == ShowingResult) {
      EXPECT_EQ(rig.host.graphCloses, 1);
    }

    rig.Tick();  // shows 412; ticks inside it keep it open
    EXPECT_EQ(rig.host.messagesShown.back(), "Max design speed!");
    EXPECT_EQ(rig.host.bars[kMessageBar].text, "Max design speed!");
    EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clRed);
    EXPECT_EQ(rig.loop.FRunState, HardStop);
    // Closed by the operator, the window does not come back while the drum
    // stays too fast; the message bar keeps the alarm.
    const std::size_t shown = rig.host.messagesShown.size();
    rig.host.whileMessageShown = nullptr;
    for (int i = 0; i < 8; ++i) rig.Tick();
    EXPECT_EQ(rig.host.messagesShown.size(), shown);
    EXPECT_EQ(rig.host.bars[kMessageBar].text, "Max design speed!");
    EXPECT_EQ(rig.loop.FRunState, HardStop);
    // Below the design speed and above it again: a new crossing shows the
    // window once more, and it closes when the speed drops while it is open.
    rig.run.status = 0;
    rig.Tick();
    EXPECT_EQ(rig.loop.FRunState, Armed);
    rig.run.status |= TMakeRun::kStatusOverSpeed;
    rig.Tick();
    const int closes = rig.host.messageCloses;
    rig.host.whileMessageShown = [&] {
      rig.run.status = 0;
      rig.Tick();
    };
    rig.Tick();
    EXPECT_EQ(rig.host.messagesShown.size(), shown + 1);
    EXPECT_EQ(rig.host.messageCloses, closes + 1);  // the bit cleared: the window closed
    EXPECT_EQ(rig.loop.FRunState, Armed);
    for (const std::string& m : rig.host.messagesShown) EXPECT_NE(m, "second");
  }
}

TEST(RunLoop, LostLinkWhileSamplingEndsTheRunUnsaved) {
  for (const bool noRetry : {false, true}) {
    for (const std::uint32_t samples : {100u, 10u}) {
      SCOPED_TRACE(samples);
      RunLoopRig rig;
      rig.loop.FNoConnectRetry = noRetry;
      rig.lib.samples = samples;
      rig.StartRun();
      rig.run.status |= TMakeRun::kStatusEBrakeDeclared;
      const int refreshes = rig.host.refreshes;
      rig.Tick(0x0102);  // only the low byte counts
      EXPECT_EQ(rig.loop.FRunState, Stopped);
      EXPECT_FALSE(rig.loop.Connected());
      EXPECT_EQ(rig.lib.endRuns, 1);
      EXPECT_EQ(rig.lib.saves, 0);
      // Said in the message bar; no box stops the shop.
      // A run the box cut is not said ended as the operator would end it.
      EXPECT_EQ(rig.host.bars[kMessageBar].text,
                "Dive Electronics is not responding.  The run was not saved: the dyno electronics stopped answering "
                "during it.");
      EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clRed);
      EXPECT_EQ(rig.host.bars[kTimerBar].text, " 00:00");
      EXPECT_EQ(rig.run.status & TMakeRun::kStatusEBrakeDeclared, 0);
      EXPECT_EQ(rig.host.connectedStates, std::vector<bool>{false});
      EXPECT_EQ(rig.host.connectTimer, !noRetry);
      EXPECT_FALSE(rig.host.timer);
      EXPECT_TRUE(rig.host.errorBoxes.empty());
      EXPECT_EQ(rig.host.refreshes, refreshes);
      EXPECT_EQ(rig.loop.MessageQueue(), nullptr);
    }
  }
}

// The box answered late and answers again after the resync: the update
// carries no reading, nothing is acted on, and the pull goes on.
TEST(RunLoop, AnUpdateOutOfStepKeepsThePullGoing) {
  RunLoopRig rig;
  rig.StartRun();
  const int refreshes = rig.host.refreshes;
  rig.run.status |= TMakeRun::kStatusMaxBrakeTemp;  // the record's stale alarm bit is not acted on
  rig.keys.Press(TKey::Enter);
  rig.Tick(live::kOutOfStep);
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  EXPECT_TRUE(rig.loop.Connected());
  EXPECT_EQ(rig.host.refreshes, refreshes);
  EXPECT_TRUE(rig.host.errorBoxes.empty());
  EXPECT_EQ(rig.lib.endRuns, 0);
  rig.run.status = 0;
  rig.Tick();  // the next update acts: the Enter pressed meanwhile ends the pull
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  EXPECT_EQ(rig.lib.saves, 1);
}

// The run comes off the box while the screen goes on: the ticks show how
// long it has taken, ask the box nothing else, start no run, and take the
// result when it is there. The job re-arms the box once the run is saved;
// the screen follows the re-arm only when it takes the result, and hands the
// tree, the next run's name and its own part of the re-arm to the event
// loop as steps of their own, all done before the next tick.
TEST(RunLoop, TheSaveIsTakenByALaterTick) {
  RunLoopRig rig;
  rig.ends.hold = true;
  rig.StartRun();
  const int resets = rig.lib.resets;
  const int afterResets = rig.host.afterResets;
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Saving);
  EXPECT_EQ(rig.ends.runEnds, 1);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Saving the run... 0 s");
  const int polls = rig.lib.polls;
  rig.clock.Advance(2000);
  rig.loop.SampleActionExecute();  // no run starts while one is saved
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Saving);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Saving the run... 2 s");
  EXPECT_EQ(rig.lib.polls, polls);
  EXPECT_EQ(rig.lib.resets, resets + 1) << "the job re-armed the box after the save";
  EXPECT_EQ(rig.host.afterResets, afterResets);
  EXPECT_FALSE(rig.host.checked[TRunAction::Sample]);
  rig.ends.hold = false;
  rig.lib.updates.push_back(0);
  rig.loop.RunLoop();  // the tick that takes the result, alone
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "RunFile_012.drf has been saved.");
  EXPECT_FALSE(rig.loop.ScreenSettled());
  EXPECT_EQ(rig.host.later.size(), 3u);
  EXPECT_TRUE(rig.host.savedFiles.empty());
  EXPECT_EQ(rig.host.afterResets, afterResets);
  EXPECT_EQ(rig.run.RunPath(), "/runs/RunFile_012.drf");
  rig.host.RunLater();  // then the event loop
  EXPECT_TRUE(rig.loop.ScreenSettled());
  EXPECT_EQ(rig.host.savedFiles, std::vector<std::string>{"/runs/RunFile_012.drf"});
  EXPECT_EQ(rig.run.RunPath(), "/runs/RunFile_012.drf.next");
  EXPECT_EQ(rig.host.caption, "/runs/RunFile_012.drf.next");
  EXPECT_EQ(rig.lib.resets, resets + 1);
  EXPECT_EQ(rig.host.afterResets, afterResets + 1);
  rig.Tick();  // the result graph
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.lib.beginRuns, 1) << "the Enter pressed while saving started nothing";

  // The loop is not stopped while a run is saved (nor waits for it): the
  // owner of the end lets the window go once the save is complete.
  rig.ends.hold = true;
  rig.StartRun();
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  ASSERT_EQ(rig.loop.FRunState, Saving);
  EXPECT_FALSE(rig.loop.StopRunLoop());
  EXPECT_EQ(rig.loop.FRunState, Saving);
  rig.loop.End().Abandon();
  EXPECT_TRUE(rig.loop.StopRunLoop());
  EXPECT_EQ(rig.loop.FRunState, Stopped);
  rig.host.RunLater();
  EXPECT_EQ(rig.host.savedFiles.size(), 2u);
  EXPECT_EQ(rig.lib.resets, resets + 2);
}

// A key that ends the recording is taken as it is pressed: a menu opened,
// the window's focus lost or the keys flushed before the next tick cannot
// drop it, and the bar says at once that the run is being saved. Escape
// taken so ends the run unsaved and does not act again once armed. A press
// the screen did not listen to (a menu open) is not taken.
TEST(RunLoop, AStopKeyIsTakenAsItIsPressed) {
  RunLoopRig rig;
  const auto toArmed = [&] {
    for (int i = 0; i < 4 && rig.loop.FRunState != Armed; ++i) rig.Tick();
    ASSERT_EQ(rig.loop.FRunState, Armed);
  };
  // Enter, then a menu opens (its keys flushed) and a tick comes while it is open.
  rig.StartRun();
  rig.keys.Press(TKey::Enter);
  rig.loop.KeyPressed(TKey::Enter);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Saving the run...");
  rig.loop.FInMenu = true;
  rig.host.mainFocus = false;
  rig.loop.FlushKeyStates();
  rig.Tick();
  EXPECT_EQ(rig.lib.saves, 1);
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  rig.loop.FInMenu = false;
  rig.host.mainFocus = true;
  toArmed();

  // Enter, then Escape before the tick: the first stop stands, the run is saved.
  rig.StartRun();
  rig.keys.Press(TKey::Enter);
  rig.loop.KeyPressed(TKey::Enter);
  rig.keys.Press(TKey::Escape);
  rig.loop.KeyPressed(TKey::Escape);
  rig.Tick();
  EXPECT_EQ(rig.lib.saves, 2);
  toArmed();
  EXPECT_EQ(rig.host.graphScreens, 0);

  // Escape taken ends the run unsaved and does not act again once armed.
  rig.StartRun();
  rig.keys.Press(TKey::Escape);
  rig.loop.KeyPressed(TKey::Escape);
  rig.host.mainFocus = false;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.lib.saves, 2);
  rig.host.mainFocus = true;
  rig.Tick();
  EXPECT_EQ(rig.host.graphScreens, 0) << "the Escape that ended the run is spent";

  // A press the screen did not listen to is not taken.
  rig.StartRun();
  rig.loop.FInMenu = true;
  rig.loop.KeyPressed(TKey::Enter);
  rig.loop.FInMenu = false;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
}

TEST(RunLoop, LostLinkInsideTheResultGraphStaysStopped) {
  RunLoopRig rig;
  rig.StartRun();
  rig.Tick(1);
  rig.host.whileGraphShown = [&] { rig.Tick(2); };
  rig.Tick();
  EXPECT_EQ(rig.host.graphCloses, 1);
  EXPECT_EQ(rig.loop.FRunState, Stopped);
}

TEST(RunLoop, TickGuard) {
  RunLoopRig rig;
  // Another window is active while a tick is still open inside a window of
  // its own: the nested tick is skipped.
  rig.host.whileMessageShown = [&] {
    rig.host.mainActive = false;
    rig.host.messageOpen = false;  // some other window has the focus...
    const int polls = rig.lib.polls;
    rig.loop.RunLoop();
    EXPECT_EQ(rig.lib.polls, polls);  // ...so nothing ran
    rig.host.messageOpen = true;      // the loop's own window is active again
    rig.loop.RunLoop();
    EXPECT_EQ(rig.lib.polls, polls + 1);
    rig.host.messageOpen = false;
  };
  rig.loop.MessageQueue()->Push("one");
  rig.loop.FRunState = ShowingMessages;
  rig.Tick();
  ASSERT_EQ(rig.host.messagesShown.size(), 1u);
  // A finished tick lets the next one run whichever window is active.
  rig.host.mainActive = false;
  const int polls = rig.lib.polls;
  rig.loop.RunLoop();
  EXPECT_EQ(rig.lib.polls, polls + 1);

  rig.loop.SetConnected(false);
  rig.loop.RunLoop();
  EXPECT_EQ(rig.lib.polls, polls + 1);
}

TEST(RunLoop, SetupDialogOpenPollsOnly) {
  RunLoopRig rig;
  rig.host.setupOpen = true;
  rig.keys.Press(TKey::Enter);
  rig.Tick(1);
  EXPECT_EQ(rig.lib.polls, 1);
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.host.refreshes, 0);
  rig.Tick(2);  // a lost link is still handled
  EXPECT_EQ(rig.loop.FRunState, Stopped);
}

TEST(RunLoop, TickBasics) {
  RunLoopRig rig;
  rig.run.plugFiring = 0;
  rig.loop.FRunState = static_cast<RunState>(9);
  rig.Tick();
  EXPECT_EQ(rig.run.plugFiring, 720);
  EXPECT_EQ(rig.loop.FRunState, Armed);  // out of range read as messages, none queued
  EXPECT_EQ(rig.host.refreshes, 1);
  rig.host.checked[TRunAction::CycleTest] = true;
  rig.Tick();
  EXPECT_EQ(rig.host.cycleSteps, 1);

  rig.keys.Press(TKey::Escape);  // leaves for the graph screen
  rig.Tick();
  EXPECT_EQ(rig.host.graphScreens, 1);

  rig.StartRun();
  rig.keys.Press(TKey::Escape);  // ends the run unsaved
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  EXPECT_EQ(rig.lib.saves, 0);

  rig.StartRun();  // keys count only while the window itself has the keyboard
  rig.host.mainFocus = false;
  rig.keys.Press(TKey::Escape);
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  rig.host.mainFocus = true;
  rig.loop.FInMenu = true;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  rig.loop.FInMenu = false;
  rig.loop.FlushKeyStates();  // the press made while not listening is forgotten
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
}

TEST(RunLoop, StartAndStopOfTheLoop) {
  RunLoopRig rig;
  rig.keys.Press(TKey::Enter);
  rig.loop.StartRunLoop();  // already running: nothing happens
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);

  EXPECT_FALSE(rig.loop.StopRunLoop()) << "a pull being recorded is its owner's to end";
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  rig.loop.End().Abandon();
  EXPECT_TRUE(rig.loop.StopRunLoop());
  EXPECT_EQ(rig.loop.FRunState, Stopped);
  EXPECT_FALSE(rig.host.setPointEnabled);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Run ended without save!");
  rig.keys.Press(TKey::Enter);
  rig.loop.StartRunLoop();  // flushes the keys
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Armed);
  rig.loop.StopRunLoop();
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "");
  EXPECT_EQ(rig.host.bars[kMessageBar].backColor, clBtnFace);
}

TEST(RunLoop, RunTimerWrapsAfterAnHour) {
  EXPECT_EQ(RunTimerText(0), "00:00");
  EXPECT_EQ(RunTimerText(9'999), "00:09");
  EXPECT_EQ(RunTimerText(59 * 60'000 + 59'999), "59:59");
  EXPECT_EQ(RunTimerText(60 * 60'000), "00:00");
  EXPECT_EQ(RunTimerText(61 * 60'000 + 5'000), "01:05");

  RunLoopRig rig;
  rig.clock.Advance(0xFFFFFFFFu - 500);  // the tick count wraps during the run
  rig.StartRun();
  rig.clock.Advance(3'600'000 + 2'000);
  rig.Tick();
  EXPECT_EQ(rig.host.bars[kTimerBar].text, " 00:02");
  rig.keys.Press(TKey::Enter);
  rig.Tick();
  rig.clock.Advance(10'000);
  rig.Tick();  // outside sampling the timer keeps its text
  EXPECT_EQ(rig.host.bars[kTimerBar].text, " 00:02");
}

TEST(RunLoop, LoadTestSummary) {
  TLoadTestTable rpm;
  rpm.points = {{0, 3000}, {4, 4000}, {10, 5000}};
  rpm.xStep = 4;
  rpm.yChannelId = ChannelId(3);
  rpm.tolerance = 200;
  rpm.auxSetting = 3;
  TLoadTestTable speed = rpm;
  speed.yChannelId = ChannelId(2);
  speed.xStep = 0;
  struct Case {
    TLoadTestTable table;
    double elapsed;
    bool configured;
    std::vector<float> targets, durations;
    float tolerance;
  } cases[] = {
      {rpm, 9.5, true, {3.0f, 4.0f}, {4.0f, 6.0f}, 0.2f},
      {rpm, 100, true, {3.0f, 4.0f, 5.0f}, {4.0f, 6.0f, 0.0f}, 0.2f},
      {rpm, 3.9, true, {}, {}, 0.2f},
      {speed, 5, true, {3000, 4000, 5000}, {4, 6, 0}, 200},  // a step of 0: every point
      {rpm, 100, false, {}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    RunLoopRig rig;
    rig.host.table = c.table;
    rig.host.checked[TRunAction::CycleTest] = true;
    rig.run.flags = c.configured ? TMakeRun::kFlagLoadTest : 0;
    rig.run.loadTestTargets = {9, 9, 9, 9};
    rig.run.loadTestValue = 7;
    rig.StartRun();
    rig.loop.FCycleElapsed = c.elapsed;
    rig.loop.End().Stop(true);
    EXPECT_EQ(rig.lib.saves, 1);
    EXPECT_EQ(rig.run.loadTestTargets, c.targets);
    EXPECT_EQ(rig.run.loadTestDurations, c.durations);
    EXPECT_FLOAT_EQ(rig.run.loadTestTolerance, c.tolerance);
    EXPECT_FLOAT_EQ(rig.run.loadTestSetting, c.configured ? 3.0f : 0.0f);
    EXPECT_EQ(rig.loop.FCycleElapsed, 0.0);
    if (!c.configured) {
      EXPECT_EQ(rig.run.loadTestValue, 0);
    }
  }
}

// What happens on the dyno is news that any listener hears: a source that
// answered at the start and then stops is told once, however many ticks
// see it silent; one silent from the start is no news. The message bar names
// it while it is silent, and the saved run's message names it for good.
TEST(RunLoop, ASourceThatStopsAnsweringIsToldOnce) {
  RunLoopRig rig;
  rig.run.silentSources = {"Lambrex"};
  rig.StartRun();
  std::vector<std::string> first, second;
  QObject::connect(&rig.host.news, &TRunNews::SourceDropped, [&first](const std::string& n) { first.push_back(n); });
  QObject::connect(&rig.host.news, &TRunNews::SourceDropped, [&second](const std::string& n) { second.push_back(n); });
  rig.Tick();
  EXPECT_TRUE(first.empty());
  rig.run.silentSources = {"Lambrex", "DiabloSport Predator"};
  rig.Tick();
  rig.Tick();
  EXPECT_EQ(first, std::vector<std::string>{"DiabloSport Predator"});
  EXPECT_EQ(second, first);
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "DiabloSport Predator stopped answering.");
  // It answers again: taken back, it is recording again.
  rig.run.silentSources = {"Lambrex"};
  rig.Tick();
  EXPECT_EQ(rig.host.bars[kMessageBar].text, "Sampling...");
  EXPECT_EQ(first.size(), 1u);
  rig.Tick(1);  // the dyno's sample button ends the run
  EXPECT_EQ(rig.host.bars[kMessageBar].text,
            "RunFile_012.drf has been saved.  DiabloSport Predator stopped answering during the run.");
}

}  // namespace
}  // namespace talmik7::test
