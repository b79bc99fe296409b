// The loop's save (the second of the parts RecordingEnd.h lists): the box
// ends the run and sends it, and the run is saved, in a job on the
// acquisition thread whose result a later tick takes; a save that kept
// nothing is tried again under the next free names while the operator
// wants. What became of the run goes to the owner of the end (Over), which
// tells the operator; what the owner asks of the loop (TEndLoop) is here too.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "Makeruninfo.h"
#include "Resource.h"
#include "runloop/RunLoop.h"

namespace talmik7::runloop {

std::string SaveFailureText(const std::string& path, int error) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return StrId(2420, "The run could not be written to the folder") + " " + folder + ": " +
         std::system_category().message(error) + ".";
}

namespace {

// The name the screen gives a channel the library marked by its id's
// number after `mark` (the mark's own text when the item is not one).
std::optional<std::string> MarkedChannel(const std::string& item, std::string_view mark, const TMakeRun& run) {
  if (item.compare(0, mark.size(), mark) != 0) return std::nullopt;
  std::uint32_t id = 0;
  const char* digits = item.data() + mark.size();
  const auto [end, error] = std::from_chars(digits, item.data() + item.size(), id);
  if (error != std::errc() || end != item.data() + item.size() || end == digits) return std::nullopt;
  const std::int32_t at = run.FindChannel(ChannelId(id));
  if (at < 0) return StrId(2421, "the dyno's measurements (the box stopped sending)");
  return run.channelIndex[static_cast<std::size_t>(at)]->name;
}

// What the operator reads of a pull kept in part: the file's name and
// what it lacks.
std::string KeptInPartText(const std::string& path, const TMakeRun& run) {
  const std::string lacks = SaveLacksText(run.saveLacks, run);
  return StrId(2456, "Part of the run was kept in") + " " + std::filesystem::path(path).filename().string() + "." +
         (lacks.empty() ? "" : "  " + StrId(2423, "It lacks") + " " + lacks + ".");
}

}  // namespace

std::string SaveLacksText(const std::string& lacks, const TMakeRun& run) {
  // The library's marks for its own blocks; add-on sources by their names.
  static const std::pair<std::string_view, std::pair<int, const char*>> kMarks[] = {
      {saverun::kLacksBoxData, {2421, "the dyno's measurements (the box stopped sending)"}},
      {saverun::kLacksIdentities, {2422, "the modules' identities"}},
      {saverun::kLacksRecordedSince, {2400, "what the box held of this run (it has recorded again since)"}},
      {saverun::kLacksOutOfStep, {2401, "values the box sent out of step on the line (it no longer holds them)"}},
  };
  std::string out;
  std::size_t at = 0;
  while (at <= lacks.size() && !lacks.empty()) {
    const std::size_t end = std::min(lacks.find("; ", at), lacks.size());
    std::string item = lacks.substr(at, end - at);
    for (const auto& [mark, text] : kMarks)
      if (item == mark) item = StrId(text.first, text.second);
    if (auto name = MarkedChannel(item, saverun::kLacksChannel, run)) item = *name;
    if (auto name = MarkedChannel(item, saverun::kLacksChannelPart, run)) item = *name + " " + StrId(2458, "(in part)");
    out += (out.empty() ? "" : ", ") + item;
    at = end + 2;
  }
  return out;
}

void TRunLoop::Over(TRunOutcome::Kind kind, std::string text, std::string boxText, bool boxOnScreen) {
  FNews->Over(TRunOutcome{kind, std::move(text), std::move(boxText), boxOnScreen, {}});
}

TEndLoop::TPull TRunLoop::Pull() const {
  if (!FConnected) return TPull::None;
  static constexpr struct {
    RunState state;
    TPull pull;
  } kPulls[] = {{Starting, TPull::Starting}, {Sampling, TPull::Sampling}, {Saving, TPull::Saving}};
  for (const auto& row : kPulls)
    if (row.state == FRunState) return row.pull;
  return TPull::None;
}

void TRunLoop::LetGoOfDiscard() {
  if (FRunState != Saving || FSave.save) return;
  FSave.rearmed = false;
  FRunState = Armed;
  Over(TRunOutcome::Discarded, StrId(404, "Run ended without save!"));
}

void TRunLoop::EndAndWait() {
  // A begin under way is answered first; the pull it began is ended (a
  // stop pressed that no tick has acted on yet stands: Enter keeps it).
  FinishStarting();
  if (!FConnected) return;
  const bool ended = FRunState == Sampling;
  if (ended) EndSampling(FNews->TakeStop() == TKey::Enter);
  FinishSaving();
  FinishRearm();
  // What became of the run (SavingDone, or the box lost at its end), kept
  // on the bar as the loop stops.
  if (!ended) return;
  SetMessageText(clBlack, clBtnFace, FNews->Outcome().text, kMessageBar);
  FEndShown = true;
}

void TRunLoop::ShowStopTaken(bool save) {
  if (save)
    SetMessageText(clBlack, clLime, StrId(2465, "Saving the run..."), kMessageBar);
  else
    SetMessageText(clBlack, clBtnFace, StrId(408, "Finished sampling."), kMessageBar);
}

void TRunLoop::ShowEndBox(const std::string& text) { host_.ShowErrorBox(text, StrId(526, "Dive Electronics Error")); }

int TRunLoop::EndSampling(bool save, TEndCause cause, const std::string& alarm) {
  host_.SetActionChecked(TRunAction::Sample, false);
  host_.SetActionAllowed(TRunAction::MakeRun, true);
  host_.SetActionAllowed(TRunAction::EndRun, false);
  host_.SetActionAllowed(TRunAction::EditMode, true);
  host_.SetActionAllowed(TRunAction::ConfigRun, true);
  SetMessageText(clBlack, clBtnFace, StrId(408, "Finished sampling."), kMessageBar);
  host_.SetLamp(TRunLamp::Sampling, false);

  // The load test's summary goes into the run before it is saved.
  run_.loadTestTargets.clear();
  run_.loadTestDurations.clear();
  BuildLoadTestSummary();
  FCycleElapsed = 0.0;

  // The box's job: a re-arm still out is taken first (the box does one
  // job at a time).
  FinishRearm();
  // The box sends the whole run (seconds on the wire), or only ends it and
  // is re-armed: the acquisition thread does it while the screen goes on;
  // the ticks take the result.
  FSave.cause = cause;
  FSave.alarm = alarm;
  FSave.save = save;
  FSave.startTime = clock_.TickCount();
  FSave.attempt = 1;
  FSave.renamed = false;
  FSave.failure.clear();
  FSave.partial = false;
  RecoverInterruptedRuns();
  FRunState = Saving;
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.end = true, .save = save, .minSamples = kMinRunSamples, .reset = true});
  StepSaving();
  return FRunState == Saving ? kEndPending : FSave.result;
}

void TRunLoop::RecoverInterruptedRuns() {
  const std::string path = run_.RunPath();
  const std::vector<std::string> recovered =
      host_.RecoverInterruptedRuns(std::filesystem::path(path).parent_path().string());
  FRecoveredRuns = !recovered.empty();
  for (const std::string& name : recovered) {
    Queue(name + " " + StrId(2426, "was recovered: an earlier save had written it whole but could not name it."));
    Later([this, name] { emit host_.News().RunSaved(name); });
  }
  // A recovered run may have taken the name the pull was to have.
  std::error_code ec;
  if (FRecoveredRuns && std::filesystem::exists(path, ec)) {
    FSave.renamed = true;
    run_.SetRunPath(host_.GetNextRunNameAfter(path));
    host_.UpdateCaption(run_.RunPath());
  }
}

void TRunLoop::StepSaving() {
  acqlib::TRunEndResult result;
  while (FRunState == Saving && updates_.TakeRunEnd(run_, result)) {
    if (!SaveAttemptDone(result)) break;
  }
  if (FRunState != Saving || !FSave.save) return;
  // Progress: the seconds the box has been sending the run so far.
  const std::uint32_t seconds = (clock_.TickCount() - FSave.startTime) / 1000;
  // The program that closes once the run is saved says so.
  const std::string saving = FClosing ? StrId(2468, "Saving before closing...") : StrId(2465, "Saving the run...");
  SetMessageText(clBlack, clLime, saving + " " + std::to_string(seconds) + " s", kMessageBar);
}

bool TRunLoop::SaveAttemptDone(const acqlib::TRunEndResult& result) {
  if (result.lostAtStop) {
    LinkLostAtTheEnd();
    return false;
  }
  FSave.rearmed = result.rearmed;
  if (!FSave.save) {
    SavingDone((result.samples & 0xFFFFu) < kMinRunSamples ? 1 : 0);
    return false;
  }
  if (!result.saveTried) {
    SavingDone(1);  // too few samples to keep
    return false;
  }
  // The box holds the run until it is re-armed: a save that kept nothing
  // (the name was taken, the disk refused it) is tried again under the next
  // free name, and then, while the operator wants, again; only the
  // operator's no lets the run go.
  const std::string path = run_.RunPath();
  if (result.saved == acqlib::kSaveComplete || result.saved == acqlib::kSavePartial) {
    FLastRunPath = path;
    FSave.partial = result.saved == acqlib::kSavePartial;
    if (FSave.partial) {
      // Never "saved" for a pull kept in part: the bar says what it lacks.
      SetMessageText(clBlack, clYellow, KeptInPartText(path, run_), kMessageBar);
    } else {
      SetMessageText(
          clBlack, clBtnFace,
          std::filesystem::path(path).filename().string() + " " + StrId(409, "has been saved.") +
              (FDroppedSources.empty() ? ""
                                       : "  " + DroppedSourcesText(StrId(2425, "stopped answering during the run."))),
          kMessageBar);
    }
    // The tree and the next run's name each look through the run's folder:
    // steps of their own after this tick. Both are done before the next
    // tick, so before another run can start.
    Later([this, path] { emit host_.News().RunSaved(path); });
    Later([this, path] {
      if (run_.RunPath() != path) return;  // named since (a set-up change, another save)
      run_.SetRunPath(host_.GetNextRunNameAfter(path));
      host_.UpdateCaption(run_.RunPath());
    });
    if (FSave.partial) {
      // The electronics failed during the save: what came is kept, and the
      // end tells where and what it lacks in a box, once, where the
      // operator is.
      SavingDone(3);
    } else if (FSave.renamed || FRecoveredRuns) {
      // Saved under another name than the one shown, or runs a killed save
      // had left aside were named again: the operator is told.
      if (FSave.renamed) Queue(path + " " + StrId(409, "has been saved."));
      SavingDone(3);
    } else {
      SavingDone(0);
    }
    return false;
  }
  FSave.renamed = true;
  // The folder refused the file (full, read-only): another name would fare
  // no better, so the operator is asked at once and told why; a name taken
  // meanwhile is tried again under the next free one first.
  if (run_.saveError == ENODATA) {
    // Too little came from the box for a file that loads.
    FSave.failure =
        StrId(2424, "Nothing of the run could be kept: it lacks") + " " + SaveLacksText(run_.saveLacks, run_) + ".";
  } else {
    FSave.failure = run_.saveError != 0 ? SaveFailureText(path, run_.saveError) : std::string();
  }
  run_.SetRunPath(host_.GetNextRunNameAfter(path));
  host_.UpdateCaption(run_.RunPath());
  if (FSave.attempt >= kSaveAttempts || !FSave.failure.empty()) {
    if (!host_.AskYesNo(StrId(406, "Error saving run!") + (FSave.failure.empty() ? "" : "  " + FSave.failure) + "\n\n" +
                            StrId(2455, "Try again under the next free name? (No discards the run.)"),
                        StrId(526, "Dive Electronics Error"))) {
      SavingDone(2);
      return false;
    }
    FSave.attempt = 0;
  }
  ++FSave.attempt;
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.end = false, .save = true, .minSamples = 0, .reset = true});
  return true;
}

void TRunLoop::SavingDone(int e) {
  FSave.result = e;
  // What became of the pull, in the one form every place that tells it uses.
  if (!FSave.save) {
    Over(TRunOutcome::Discarded, e == 0 ? StrId(404, "Run ended without save!") : StrId(405, "Error ending run!"));
  } else if ((e == 0 || e == 3) && FSave.partial) {
    // A box says where and what it lacks, on the make-run screen too.
    const std::string lacks = SaveLacksText(run_.saveLacks, run_);
    Over(TRunOutcome::Partial, KeptInPartText(FLastRunPath, run_),
         StrId(406, "Error saving run!") + "  " + StrId(2456, "Part of the run was kept in") + " " + FLastRunPath +
             (lacks.empty() ? "" : "  " + StrId(2423, "It lacks") + " " + lacks + "."),
         true);
  } else if (e == 0 || e == 3) {
    Over(TRunOutcome::Saved,
         std::filesystem::path(FLastRunPath).filename().string() + " " + StrId(409, "has been saved."));
  } else if (e == 2) {
    // The operator let it go when asked, told why.
    Over(TRunOutcome::NotSaved,
         StrId(2428, "The run was not saved.") + (FSave.failure.empty() ? "" : "  " + FSave.failure));
  } else {
    // Too short to be a run.
    Over(TRunOutcome::NotSaved, StrId(405, "Error ending run!"));
  }
  // Re-arming clears the box's buffers: only now, with the run saved or let
  // go. The job that saved it re-armed the box already when it could.
  if (std::exchange(FSave.rearmed, false)) {
    if (FConnected && std::exchange(FRearmWanted, false)) {
      // The set-up changed while the run was ended: the box is re-armed
      // again from it.
      StartRearm();
    } else if (FConnected) {
      // The screen's part of the re-arm (ranges, names, titles) in a step
      // of its own.
      HoldOffAutoStartStop();
      Later([this] {
        if (FConnected) host_.AfterResetRun();
      });
    }
  } else if (FConnected) {
    // The box still holds the run (the save kept nothing and the operator
    // let it go): re-armed now.
    StartRearm();
  }
  // Presses made while the run was saved are not acted on now.
  if (FSave.save) FlushKeyStates();
  FRunState = ShowingMessages;
  if (FSave.cause == TEndCause::OverSpeed) {
    FRunState = HardStop;
    return;
  }
  if (!FSave.save) {
    if (e == 0) {
      FRunState = Armed;
    } else {
      Queue(StrId(405, "Error ending run!"));
    }
    return;
  }
  if (FSave.cause == TEndCause::Alarm) {
    if (e == 0 || e == 3) {
      FResultAfterMessages = true;
      Queue(FSave.alarm + " " + StrId(411, "Sampling ended and run saved."));
    } else if (e == 2) {
      Queue(FSave.alarm + "  " + StrId(414, "Sampling ended.") + "  " + StrId(406, "Error saving run!") +
            (FSave.failure.empty() ? "" : "  " + FSave.failure));
    } else {
      Queue(StrId(405, "Error ending run!"));
    }
    return;
  }
  if (e == 0) {
    FRunState = ShowingResult;
  } else if (e == 3) {
    // The partial run's message first, then its graph.
    FResultAfterMessages = true;
  } else if (e == 2) {
    Queue(StrId(406, "Error saving run!") + (FSave.failure.empty() ? "" : "  " + FSave.failure));
  } else {
    Queue(StrId(405, "Error ending run!"));
  }
}

void TRunLoop::FinishSaving() {
  acqlib::TRunEndResult result;
  while (FRunState == Saving) {
    updates_.WaitRunEnd();
    if (!updates_.TakeRunEnd(run_, result)) {
      SavingDone(1);
      break;
    }
    SaveAttemptDone(result);
  }
}

void TRunLoop::LinkLostAtTheEnd() {
  // Not re-armed: the box may still hold the run when it answers again.
  FSave.rearmed = false;
  FRunState = Armed;
  FSave.result = kEndBoxLost;
  if (FSave.save) {
    // The operator who leaves the screen or closes the program is told in a
    // box too which run was not saved and why, where he lands.
    const std::string text = StrId(2443, "The run was not saved: the dyno electronics stopped answering at its end.");
    Over(TRunOutcome::NotSaved, text, std::filesystem::path(run_.RunPath()).filename().string() + ": " + text);
  } else {
    Over(TRunOutcome::Discarded, StrId(404, "Run ended without save!"));
  }
  // A loop being stopped says it itself.
  if (FStopping) return;
  StopLoop();
  LoseLink(FNews->Outcome().text);
}

}  // namespace talmik7::runloop
