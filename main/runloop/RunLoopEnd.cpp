// The end of a run: the box ends it and sends it, and the run is saved, in a
// job on the acquisition thread whose result a later tick takes; a save that
// kept nothing is tried again under the next free names while the operator
// wants, and the operator is told what became of the run.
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
  FEnd.job_.cause = cause;
  FEnd.job_.alarm = alarm;
  FEnd.job_.save = save;
  FEnd.job_.startTime = clock_.TickCount();
  FEnd.job_.attempt = 1;
  FEnd.job_.renamed = false;
  FEnd.job_.failure.clear();
  FEnd.job_.partial = false;
  RecoverInterruptedRuns();
  FRunState = Saving;
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.end = true, .save = save, .minSamples = kMinRunSamples, .reset = true});
  StepSaving();
  return FRunState == Saving ? kEndPending : FEnd.job_.result;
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
    FEnd.job_.renamed = true;
    run_.SetRunPath(host_.GetNextRunNameAfter(path));
    host_.UpdateCaption(run_.RunPath());
  }
}

void TRunLoop::StepSaving() {
  acqlib::TRunEndResult result;
  while (FRunState == Saving && updates_.TakeRunEnd(run_, result)) {
    if (!SaveAttemptDone(result)) break;
  }
  if (FRunState != Saving || !FEnd.job_.save) return;
  // Progress: the seconds the box has been sending the run so far.
  const std::uint32_t seconds = (clock_.TickCount() - FEnd.job_.startTime) / 1000;
  // The program that closes once the run is saved says so.
  const std::string saving = FClosing ? StrId(2468, "Saving before closing...") : StrId(2465, "Saving the run...");
  SetMessageText(clBlack, clLime, saving + " " + std::to_string(seconds) + " s", kMessageBar);
}

bool TRunLoop::SaveAttemptDone(const acqlib::TRunEndResult& result) {
  if (result.lostAtStop) {
    LinkLostAtTheEnd();
    return false;
  }
  FEnd.job_.rearmed = result.rearmed;
  if (!FEnd.job_.save) {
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
    FEnd.job_.partial = result.saved == acqlib::kSavePartial;
    if (FEnd.job_.partial) {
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
    if (FEnd.job_.partial) {
      // The electronics failed during the save: what came is kept, and the
      // end tells where and what it lacks in a box, once, where the
      // operator is.
      SavingDone(3);
    } else if (FEnd.job_.renamed || FRecoveredRuns) {
      // Saved under another name than the one shown, or runs a killed save
      // had left aside were named again: the operator is told.
      if (FEnd.job_.renamed) Queue(path + " " + StrId(409, "has been saved."));
      SavingDone(3);
    } else {
      SavingDone(0);
    }
    return false;
  }
  FEnd.job_.renamed = true;
  // The folder refused the file (full, read-only): another name would fare
  // no better, so the operator is asked at once and told why; a name taken
  // meanwhile is tried again under the next free one first.
  if (run_.saveError == ENODATA) {
    // Too little came from the box for a file that loads.
    FEnd.job_.failure =
        StrId(2424, "Nothing of the run could be kept: it lacks") + " " + SaveLacksText(run_.saveLacks, run_) + ".";
  } else {
    FEnd.job_.failure = run_.saveError != 0 ? SaveFailureText(path, run_.saveError) : std::string();
  }
  run_.SetRunPath(host_.GetNextRunNameAfter(path));
  host_.UpdateCaption(run_.RunPath());
  if (FEnd.job_.attempt >= kSaveAttempts || !FEnd.job_.failure.empty()) {
    if (!host_.AskYesNo(StrId(406, "Error saving run!") + (FEnd.job_.failure.empty() ? "" : "  " + FEnd.job_.failure) +
                            "\n\n" + StrId(2455, "Try again under the next free name? (No discards the run.)"),
                        StrId(526, "Dive Electronics Error"))) {
      SavingDone(2);
      return false;
    }
    FEnd.job_.attempt = 0;
  }
  ++FEnd.job_.attempt;
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.end = false, .save = true, .minSamples = 0, .reset = true});
  return true;
}

void TRunLoop::SavingDone(int e) {
  FEnd.job_.result = e;
  // What became of the pull, in the one form every place that tells it uses.
  if (!FEnd.job_.save) {
    FEnd.Over(TRunOutcome::Discarded, e == 0 ? StrId(404, "Run ended without save!") : StrId(405, "Error ending run!"));
  } else if ((e == 0 || e == 3) && FEnd.job_.partial) {
    // A box says where and what it lacks, on the make-run screen too.
    const std::string lacks = SaveLacksText(run_.saveLacks, run_);
    FEnd.Over(TRunOutcome::Partial, KeptInPartText(FLastRunPath, run_),
              StrId(406, "Error saving run!") + "  " + StrId(2456, "Part of the run was kept in") + " " + FLastRunPath +
                  (lacks.empty() ? "" : "  " + StrId(2423, "It lacks") + " " + lacks + "."),
              true);
  } else if (e == 0 || e == 3) {
    FEnd.Over(TRunOutcome::Saved,
              std::filesystem::path(FLastRunPath).filename().string() + " " + StrId(409, "has been saved."));
  } else if (e == 2) {
    // The operator let it go when asked, told why.
    FEnd.Over(TRunOutcome::NotSaved,
              StrId(2428, "The run was not saved.") + (FEnd.job_.failure.empty() ? "" : "  " + FEnd.job_.failure));
  } else {
    // Too short to be a run.
    FEnd.Over(TRunOutcome::NotSaved, StrId(405, "Error ending run!"));
  }
  // Re-arming clears the box's buffers: only now, with the run saved or let
  // go. The job that saved it re-armed the box already when it could.
  if (std::exchange(FEnd.job_.rearmed, false)) {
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
  if (FEnd.job_.save) FlushKeyStates();
  FRunState = ShowingMessages;
  if (FEnd.job_.cause == TEndCause::OverSpeed) {
    FRunState = HardStop;
    return;
  }
  if (!FEnd.job_.save) {
    if (e == 0) {
      FRunState = Armed;
    } else {
      Queue(StrId(405, "Error ending run!"));
    }
    return;
  }
  if (FEnd.job_.cause == TEndCause::Alarm) {
    if (e == 0 || e == 3) {
      FResultAfterMessages = true;
      Queue(FEnd.job_.alarm + " " + StrId(411, "Sampling ended and run saved."));
    } else if (e == 2) {
      Queue(FEnd.job_.alarm + "  " + StrId(414, "Sampling ended.") + "  " + StrId(406, "Error saving run!") +
            (FEnd.job_.failure.empty() ? "" : "  " + FEnd.job_.failure));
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
    Queue(StrId(406, "Error saving run!") + (FEnd.job_.failure.empty() ? "" : "  " + FEnd.job_.failure));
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
  FEnd.job_.rearmed = false;
  FRunState = Armed;
  FEnd.job_.result = kEndBoxLost;
  if (FEnd.job_.save) {
    // The operator who leaves the screen or closes the program is told in a
    // box too which run was not saved and why, where he lands.
    const std::string text = StrId(2443, "The run was not saved: the dyno electronics stopped answering at its end.");
    FEnd.Over(TRunOutcome::NotSaved, text, std::filesystem::path(run_.RunPath()).filename().string() + ": " + text);
  } else {
    FEnd.Over(TRunOutcome::Discarded, StrId(404, "Run ended without save!"));
  }
  // A loop being stopped says it itself.
  if (FStopping) return;
  StopRunLoop();
  LoseLink(FEnd.outcome_.text);
}

}  // namespace talmik7::runloop
