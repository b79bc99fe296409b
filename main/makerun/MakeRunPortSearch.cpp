// Search > Find Stack: the serial ports asked one after the other for the
// dyno electronics. Each attempt runs on the acquisition thread like a
// polling one (a silent port keeps it waiting for its time-outs, seconds);
// the window goes on meanwhile, its message bar naming the port asked, and
// Escape ends the search.
#include <QAction>
#include <QTimer>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "Resource.h"
#include "UserPrompt.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "vcl/Format.h"

namespace talmik7::makerun {

namespace {

// Why an attempt failed, first matching; any other answer is an error.
constexpr TConnectFailure kFailures[] = {
    {527, "Config file not found.", true},
    {543, "Module update required.", true},
    {539, "Could not open port.", true},
    // The polling tries again on the next tick: no box.
    {520, "Dive Electronics not found.", false},
};
constexpr std::uint16_t kFailureBits[] = {cardcheck::kConfigInvalid, cardcheck::kUnusableRevision,
                                          cardcheck::kPortNotOpened, cardcheck::kNoAnswer};
constexpr TConnectFailure kConnectError{525, "Error connecting to Dive Electronics.", true};

std::string PortName(int port) { return "com" + std::to_string(port); }

std::string Looking(int port) { return Format(StrId(2453, "Searching %s...  Esc stops."), PortName(port)); }

// `text` after what became of the run the search ended, when it ended one.
std::string AfterOutcome(const std::string& outcome, const std::string& text, const char* between) {
  return outcome.empty() ? text : outcome + between + text;
}

}  // namespace

const TConnectFailure& ConnectFailureOf(std::uint16_t status) {
  for (std::size_t i = 0; i < std::size(kFailureBits); ++i)
    if (status & kFailureBits[i]) return kFailures[i];
  return kConnectError;
}

void TMakeRunConnection::FindStackExecute() {
  if (Searching()) return;
  // A run being recorded is asked about first; saved, the search follows
  // its save (unless Escape or the screen's leave ended the wait).
  const auto once = [this, wait = ++searchWait_] {
    if (wait == searchWait_ && std::exchange(searchWaits_, false)) SearchOnceTheRunEnded();
  };
  searchWaits_ = true;
  if (!neighbours_.RecordingLetsGo(TCommand::FindStack, once)) {
    // Cancel keeps the run recording; Yes or No ended it, and the search waits.
    searchWaits_ = !glue_.Loop().End().Recording();
    RefreshPortCommands();
    return;
  }
  searchWaits_ = false;
  SearchOnceTheRunEnded();
}

void TMakeRunConnection::SearchOnceTheRunEnded() {
  if (search_) return;
  // Another command that waited for the same end went first.
  if (glue_.Loop().Closing()) {
    SearchDropped(2448, "%s did not run: the program closes.");
    return;
  }
  if (!onScreen_ || !bound_) {
    SearchDropped(2447, "%s did not run: the make-run screen was left.");
    return;
  }
  runloop::TRunLoop& loop = glue_.Loop();
  if (Connected()) {
    // A stop pressed that no tick has acted on yet stands: Enter keeps the run.
    loop.FinishStarting();
    runloop::TRecordingEnd& end = loop.End();
    end.ActOnPendingStop();
    // The run's end (its save, or the box's short answer) completes on the
    // acquisition thread, the loop's ticks showing it; then the search.
    if (!end.Then(runloop::TLanding::Search, [this, wait = ++searchWait_] {
          if (wait == searchWait_ && std::exchange(searchWaits_, false)) SearchOnceTheRunEnded();
        })) {
      searchWaits_ = true;
      RefreshPortCommands();
      return;
    }
    // What the update under way reads is not wanted: the loop stops
    // without waiting for it.
    glue_.AcqThread().ForgetUpdate();
    StopTheLoop();
    SetConnectedState(false);
  }
  // What became of the run is told on the search's bar and ahead of what
  // it finds (TellOutcomeInSearch), rather than on the bar it takes over.
  search_ = TPortSearch{};
  ConnectTimer->stop();
  RefreshPortCommands();
  if (attempt_) {
    // A polling attempt is out: its answer is dropped, and the first port
    // is asked once it is in (the acquisition thread asks one at a time).
    attemptFor_ = TAttemptFor::Nobody;
    SetSearchBar(search_->outcome, Looking(kFirstComPort), clYellow);
    return;
  }
  SearchPort(kFirstComPort);
}

void TMakeRunConnection::SearchDropped(int id, const char* why) {
  const std::string command = ActionOf(TCommand::FindStack)->text().remove(QLatin1Char('&')).toStdString();
  glue_.Loop().End().Dropped(Format(StrId(id, why), command));
}

void TMakeRunConnection::TellOutcomeInSearch(const std::string& outcome) {
  if (!search_) return;
  search_->outcome = outcome;
  SetSearchBar(outcome, Looking(search_->port != 0 ? search_->port : kFirstComPort), clYellow);
}

void TMakeRunConnection::SearchPort(int port) {
  search_->port = port;
  SetSearchBar(search_->outcome, Looking(port), clYellow);
  if (BeginConnect(port) == kConnectMutexTaken) {
    const std::string outcome = search_->outcome;
    EndSearch();
    SetSearchBar(outcome, StrId(418, "Not Connected"), clBtnFace);
    Box(549, "Dive Electronics is already in use by another application.");
    return;
  }
  StartAttempt(TAttemptFor::Search);
}

void TMakeRunConnection::SearchAnswered(const CardAnswer& card) {
  if (!search_) return;
  const int port = search_->port;
  // One status for every port: an attempt that threw leaves the last one.
  std::uint16_t& status = search_->status;
  const int r = EndConnect(card, status);
  const std::string outcome = search_->outcome;
  if (r == kConnectLookAtStatus && status == 0) {
    EndSearch();
    CheckComAction(port);
    FComPort = port;
    ConnectedNow();
    const std::string found = StrId(518, "Dive Electronics found on com port") + " " + std::to_string(port);
    platform::MessageBox(AfterOutcome(outcome, found, "\n\n"), StrId(519, "Success"), platform::MB_OK);
    return;
  }
  if (r == kConnectLookAtStatus && (status & cardcheck::kConfigInvalid)) {
    EndSearch();
    SetSearchBar(outcome,
                 StrId(418, "Not Connected") + " - " + PortName(port) + ": " + StrId(527, "Config file not found."),
                 clBtnFace);
    Box(527, "Config file not found.");
    return;
  }
  const TConnectFailure& why = r == kConnectException ? ConnectFailureOf(0) : ConnectFailureOf(status);
  search_->failures.push_back(PortName(port) + ": " + StrId(why.id, why.english));
  if (port < kComActions) {
    SearchPort(port + 1);
    return;
  }
  // Every port asked: what each answered is told with the result.
  std::string lines;
  for (const std::string& failure : search_->failures) lines += "\n" + failure;
  EndSearch();
  SetSearchBar(outcome, StrId(418, "Not Connected") + " - " + StrId(520, "Dive Electronics not found."), clBtnFace);
  platform::MessageBox(AfterOutcome(outcome, StrId(520, "Dive Electronics not found.") + "\n" + lines, "\n\n"),
                       StrId(521, "Failure"), platform::MB_OK);
}

bool TMakeRunConnection::EndPortSearch() {
  if (!Searching()) return false;
  const std::string outcome = search_ ? search_->outcome : std::string();
  // A search still waiting for the run's end does not begin; the run's
  // end goes on, and the loop with it.
  const bool linkKept = !search_;
  EndSearch();
  // The operator stays on the screen with the run's end, whose bar tells it.
  if (linkKept) {
    glue_.Loop().End().Stay();
    return true;
  }
  // The answer of the port being asked is dropped when it comes.
  if (attempt_) attemptFor_ = TAttemptFor::Nobody;
  glue_.Loop().FNoConnectRetry = false;
  ConnectTimer->start();
  SetSearchBar(outcome, StrId(2454, "Search ended."), clBtnFace);
  return true;
}

void TMakeRunConnection::EndSearch() {
  const bool searched = Searching();
  search_.reset();
  searchWaits_ = false;
  ++searchWait_;
  if (searched) RefreshPortCommands();
}

void TMakeRunConnection::SetSearchBar(const std::string& outcome, const std::string& text, TColor back) {
  glue_.Loop().SetMessageText(clBlack, back, AfterOutcome(outcome, text, "  "), runloop::kMessageBar);
}

void TMakeRunConnection::RefreshPortCommands() {
  commands_.Refresh(TCommand::FindStack);
  for (int port = kFirstComPort; port <= kComActions; ++port) commands_.Refresh(ComCommand(port));
}

}  // namespace talmik7::makerun
