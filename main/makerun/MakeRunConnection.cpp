#include "makerun/MakeRunConnection.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "AcqSysType.h"
#include "AcqSystem.h"
#include "AnalogChannel.h"
#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "Solmet32.h"
#include "ThreadHandOver.h"
#include "UserPrompt.h"
#include "config/FuelTypes.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/FolderListing.h"
#include "runfiles/Prnutils.h"

namespace talmik7::makerun {

namespace {

// The commands whose rows' conditions read the link and the dyno found.
constexpr TCommand kLinkCommands[] = {
    TCommand::SampleAction,      TCommand::EBrakeAction,   TCommand::ControlRunAction, TCommand::LoadFileAction,
    TCommand::CycleTestAction,   TCommand::ChangePIDs,     TCommand::StackInfoAction,  TCommand::AnalogConfigAction,
    TCommand::TorqueCalibAction, TCommand::LoadModeAction, TCommand::ConfigRun,        TCommand::FindStack,
};

constexpr std::uint8_t kTiedGaugesSystemType = 6;

std::string ChannelLongName(ChannelId kind) {
  const char* text = GetChannelString(kind, 0);
  return text != nullptr ? text : "";
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

TMakeRunConnection::TMakeRunConnection(TRunLoopGlue& glue, TCommandTable& commands, TMakeRunNeighbours& neighbours,
                                       QObject* owner)
    : QObject(owner), glue_(glue), commands_(commands), neighbours_(neighbours) {
  // A port is chosen on the make-run screen while no dyno is connected, and
  // while the simulated dyno runs: the operator picks the real dyno's port.
  for (int port = kFirstComPort; port <= kComActions; ++port) {
    commands_.Bind(
        ComCommand(port), [this, port] { ComSelectClick(port); },
        // While the ports are searched they are the search's.
        [this] {
          return !Searching() && (neighbours_.SimulatedDynoRunning() || (!Connected() && neighbours_.MakeRunShown()));
        });
  }
  commands_.Bind(TCommand::FindStack, [this] { FindStackExecute(); });
  SetLinkConditions();
  RefreshRunCommands();
  libraryFile = platform::DynamicLibrary::FileNameOf("Kavrin32");
  ConnectTimer = new QTimer(this);
  ConnectTimer->setObjectName(QStringLiteral("ConnectTimer"));
  ConnectTimer->setInterval(kConnectIntervalMs);
  connect(ConnectTimer, &QTimer::timeout, this, [this] { ConnectTimerTimer(); });
  logoMenu_ = std::make_unique<QMenu>();
  logoMenu_->setObjectName(QStringLiteral("LogoMenu"));
  auto* choices = new QActionGroup(logoMenu_.get());
  for (const char* caption : {"&Logo", "&Flag"}) {
    QAction* item = logoMenu_->addAction(QString::fromLatin1(caption));
    item->setCheckable(true);
    choices->addAction(item);
  }
  logoMenu_->actions().front()->setChecked(true);
}

TMakeRunConnection::~TMakeRunConnection() {
  ConnectTimer->stop();
  UnloadHardwareLibrary();
}

TMakeRun& TMakeRunConnection::Run() {
  // The record is the polling attempt's until its answer is in.
  if (attempt_) attempt_->wait();
  return glue_.Run();
}
bool TMakeRunConnection::Connected() const { return glue_.Loop().Connected(); }
bool TMakeRunConnection::NoConnectRetry() const { return glue_.Loop().FNoConnectRetry; }

QAction* TMakeRunConnection::ActionOf(TCommand c) const { return commands_.Action(c); }

void TMakeRunConnection::Box(int id, const char* english) {
  platform::MessageBox(StrId(id, english), StrId(526, "Dive Electronics Error"), platform::MB_OK);
}

// ---------------------------------------------------------------------------
// Connecting.

std::unique_ptr<platform::NamedMutex> TMakeRunConnection::TakeHardwareMutex(const std::string& name) {
  auto mutex = std::make_unique<platform::NamedMutex>(name);
  if (!mutex->TryAcquire()) return nullptr;
  return mutex;
}

int TMakeRunConnection::BeginConnect(int port) {
  runloop::TRunLoop& loop = glue_.Loop();
  // Asked only while not connected (the polling, the search once the link
  // went): the link comes up in ConnectedNow.
  ConnectTimer->stop();
  loop.FNoConnectRetry = true;
  FHardwareMutex.reset();
  FHardwareMutex = TakeHardwareMutex(kHardwareMutexName);
  if (!FHardwareMutex) return kConnectMutexTaken;
  Run().SetComPort("com" + std::to_string(port));
  return kConnectLookAtStatus;
}

// Runs on the acquisition thread; touches nothing of this object.
TMakeRunConnection::CardAnswer TMakeRunConnection::AskCard(acqlib::TAcqLibrary& library, TMakeRun* run) {
  try {
    return {library.CardCheck(run), false};
  } catch (...) {
    return {0, true};
  }
}

int TMakeRunConnection::EndConnect(const CardAnswer& card, std::uint16_t& status) {
  if (card.threw) return kConnectException;
  runloop::TRunLoop& loop = glue_.Loop();
  status = card.answer;
  if (card.answer == 0) {
    loop.FNoConnectRetry = false;
    LoadAirFuelType();
  } else if (card.answer & cardcheck::kNoAnswer) {
    loop.FNoConnectRetry = false;
    ConnectTimer->start();
  }
  return kConnectLookAtStatus;
}

void TMakeRunConnection::ConnectTimerTimer() {
  // The search asks the ports itself.
  if (attempt_ || Searching()) return;
  if (FComPort < kFirstComPort || FComPort > kLastComPort) {
    // A port that cannot exist is refused once; polling stops until the
    // operator picks a port.
    ConnectTimer->stop();
    glue_.Loop().FNoConnectRetry = true;
    Box(525, "Error connecting to Dive Electronics.");
    return;
  }
  if (BeginConnect(FComPort) == kConnectMutexTaken) {
    ActOnPollResult(kConnectMutexTaken, kConnectMutexTaken);
    return;
  }
  StartAttempt(TAttemptFor::Polling);
}

void TMakeRunConnection::StartAttempt(TAttemptFor what) {
  // A dyno that does not answer keeps the check waiting for its time-outs;
  // the screen goes on meanwhile. The record is not touched here until the
  // answer is in (Run() waits for it).
  // On the acquisition thread, the one caller of the library. The answer
  // is announced before it is handed over: once it is in, this object may
  // be gone.
  attemptFor_ = what;
  auto promise = std::make_shared<std::promise<CardAnswer>>();
  attempt_ = promise->get_future();
  // The answer of an attempt settled meanwhile (and another started) is
  // not taken for the one out.
  glue_.AcqThread().Later([this, promise, run = &glue_.Run(), serial = ++attemptSerial_](acqlib::TAcqLibrary& library) {
    const CardAnswer card = AskCard(library, run);
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
          if (serial == attemptSerial_) WaitForConnectAttempt();
        },
        Qt::QueuedConnection);
    promise->set_value(card);
  });
}

void TMakeRunConnection::WaitForConnectAttempt() {
  if (!attempt_) return;
  const CardAnswer card = attempt_->get();
  attempt_.reset();
  if (std::exchange(attemptDropped_, false)) {
    attemptFor_ = TAttemptFor::Polling;
    ForgetDroppedAttempt();
    return;
  }
  switch (std::exchange(attemptFor_, TAttemptFor::Polling)) {
    case TAttemptFor::Polling: {
      std::uint16_t status = 0;
      const int r = EndConnect(card, status);
      ActOnPollResult(r, status);
      break;
    }
    case TAttemptFor::Search:
      SearchAnswered(card);
      break;
    case TAttemptFor::Nobody:
      // The search it was made for ended: the lock taken for it goes (the
      // next attempt clears what the library found). A search that began
      // while it was out asks its first port now.
      if (!Connected()) FHardwareMutex.reset();
      if (search_ && search_->port == 0) SearchPort(kFirstComPort);
      break;
  }
}

void TMakeRunConnection::DropConnectAttempt() {
  if (attempt_) attemptDropped_ = true;
}

void TMakeRunConnection::SettleConnectAttempt() {
  if (!attempt_) return;
  attempt_->wait();
  attempt_.reset();
  attemptFor_ = TAttemptFor::Polling;
  if (std::exchange(attemptDropped_, false)) ForgetDroppedAttempt();
}

void TMakeRunConnection::ForgetDroppedAttempt() {
  // Whatever the box answered, the screen left is not connected: what the
  // leave put off until the record was the screen's again is done now (the
  // lock the attempt held goes, the check's channels with it).
  if (Connected() || onScreen_) return;
  SetConnectedState(false);
  ClearChannels();
}

void TMakeRunConnection::ActOnPollResult(int r, std::uint16_t status) {
  // The message bar says which port was tried and why it failed.
  const auto notConnected = [this](const std::string& reason) {
    glue_.Loop().SetMessageText(clBlack, clBtnFace,
                                StrId(418, "Not Connected") + " - com" + std::to_string(FComPort) + ": " + reason,
                                runloop::kMessageBar);
  };
  if (r == kConnectMutexTaken) {
    notConnected(StrId(549, "Dive Electronics is already in use by another application."));
    Box(549, "Dive Electronics is already in use by another application.");
  } else if (r == kConnectException) {
    // Polling has stopped; an exception counts as a failed attempt.
    notConnected(StrId(525, "Error connecting to Dive Electronics."));
  } else if (status == 0) {
    ConnectedNow();
  } else {
    // Why, on the bar; in a box too unless the next tick tries again.
    const TConnectFailure& why = ConnectFailureOf(status);
    notConnected(StrId(why.id, why.english));
    if (why.box) Box(why.id, why.english);
  }
}

void TMakeRunConnection::CheckComAction(int port) {
  for (int i = 1; i <= kComActions; ++i) {
    if (QAction* a = ActionOf(ComCommand(i))) {
      const QSignalBlocker block(a);
      a->setChecked(i == port);
    }
  }
}

void TMakeRunConnection::ComSelectClick(int port) {
  if (neighbours_.SimulatedDynoRunning()) {
    // Another port than the simulator's: it makes way (the make-run screen
    // and its connection go with it), and the port is kept for the dyno.
    if (port == neighbours_.SimulatedDynoPort()) {
      CheckComAction(port);
      return;
    }
    // The port's item keeps its mark until the simulator has made way.
    if (!neighbours_.RecordingLetsGo(ComCommand(port), [this, port] { ComChosenOnceTheRunEnded(port); })) {
      CheckComAction(neighbours_.SimulatedDynoPort());
      return;
    }
    neighbours_.StopSimulatedDyno();
    CheckComAction(port);
    FComPort = port;
    return;
  }
  if (Connected() || Searching() || !neighbours_.MakeRunShown()) return;
  CheckComAction(port);
  FComPort = port;
  // An entry that waits for the line polls this port once it binds.
  if (entryWaits_) return;
  if (bound_) {
    glue_.Loop().FNoConnectRetry = false;
    ConnectTimer->start();
  } else {
    glue_.Loop().FNoConnectRetry = true;
    ConnectTimer->stop();
    TellLibraryNotBound();
  }
}

void TMakeRunConnection::ComChosenOnceTheRunEnded(int port) {
  // Another command that waited for the same end stopped the simulated dyno
  // (and left the screen) first: the port is kept for the real dyno, as the
  // simulator's making way would have kept it.
  if (!neighbours_.SimulatedDynoRunning() && !neighbours_.MakeRunShown()) {
    CheckComAction(port);
    FComPort = port;
    return;
  }
  ComSelectClick(port);
}

// ---------------------------------------------------------------------------
// Connected state.

// When the run's commands are available: with a connected dyno whose set-up
// is done (and what that dyno has), whoever binds their work.
void TMakeRunConnection::SetLinkConditions() {
  const auto ready = [this] { return RunCommandsReady(); };
  // The run's set-up stays as it is while it is recorded: Run Config, and
  // the set-up commands that re-arm the box once done (which would drop the
  // recording) wait for its end.
  const auto betweenRuns = [this] { return RunCommandsReady() && glue_.Allowed(runloop::TRunAction::ConfigRun); };
  const struct {
    TCommand command;
    TCommandTable::Condition available;
  } rows[] = {
      {TCommand::SampleAction, ready},
      {TCommand::EBrakeAction, ready},
      {TCommand::ControlRunAction, ready},
      {TCommand::LoadFileAction, ready},
      {TCommand::CycleTestAction, ready},
      {TCommand::ChangePIDs, ready},
      {TCommand::StackInfoAction, ready},
      {TCommand::AnalogConfigAction, betweenRuns},
      {TCommand::TorqueCalibAction, [this, betweenRuns] { return betweenRuns() && torqueCell_; }},
      {TCommand::LoadModeAction, [this] { return RunCommandsReady() && loadControlOffered_; }},
      {TCommand::ConfigRun, betweenRuns},
      // The serial ports are searched while the screen holds the library,
      // from the screen (not from the graph screen shown while the screen
      // left waits for a run's end).
      {TCommand::FindStack, [this] { return onScreen_ && bound_ && !Searching() && neighbours_.MakeRunShown(); }},
  };
  for (const auto& row : rows) commands_.SetCondition(row.command, row.available);
}

void TMakeRunConnection::RefreshRunCommands() {
  // The record is the attempt's while one is out (the link is down then,
  // so the run's commands are off whatever it holds).
  if (!attempt_) {
    const TMakeRun& run = Run();
    torqueCell_ = run.FindChannel(ChannelType::MeasuredTorque) >= 0;
    loadControlOffered_ = run.brakeConfig != 2;
  }
  if (QAction* load = ActionOf(TCommand::LoadModeAction)) {
    load->setToolTip(QString::fromStdString(loadControlOffered_ ? StrId(514, "Load Control Mode")
                                                                : StrId(542, "Load Control Not Available") + "\r\n" +
                                                                      StrId(1442, "Brake Configuration:") + " " +
                                                                      StrId(1446, "Digital Air Brake")));
  }
  for (TCommand c : kLinkCommands) commands_.Refresh(c);
}

void TMakeRunConnection::SetConnectedState(bool c) {
  ApplyConnectedState(c);
  // A change of the link is news, told once the screen shows it.
  if (c == std::exchange(linkUp_, c)) return;
  if (c)
    emit glue_.News().LinkBack();
  else
    emit glue_.News().LinkLost();
}

void TMakeRunConnection::ApplyConnectedState(bool c) {
  runloop::TRunLoop& loop = glue_.Loop();
  TMakeRun& run = Run();
  loop.SetConnected(c);
  if (!c) {
    setUpPending_ = false;
    loop.EndSetUpHold(std::exchange(folderHold_, 0));
    // What waited for this connection's re-arms goes with it.
    loop.DropRearmSteps();
    glue_.AllowAsBetweenRuns();  // no run goes on without the link
  }
  RefreshRunCommands();
  if (!c) {
    FHardwareMutex.reset();
    neighbours_.SaveChannelSetPoints();
    neighbours_.SetCycleTesting(false);
    neighbours_.SetLoadFromFile(false);
    neighbours_.SetLoadControlMode(false);
    loop.ResetRunState();
    loop.SetMessageText(clBlack, clBtnFace, StrId(418, "Not Connected"), runloop::kMessageBar);
    loop.SetMessageText(clBlack, clBtnFace, "", runloop::kTimerBar);
    ClearChannels();
    // Dials whose titles' stretches the link's loss ended are drawn, a
    // stretch at a time.
    loop.Later([this, alive = std::weak_ptr(alive_)] {
      if (alive.lock()) StepDialDrawing(0);
    });
    return;
  }

  loop.SetMessageText(clBlack, clBtnFace, "", runloop::kMessageBar);
  neighbours_.RestoreChannelSetPoints();
  // Tire speed limit: a dyno slower than the tires caps the speed channels.
  const double maxSpeed = run.maxSpeed;
  if (maxSpeed > 0 && maxSpeed < run.tireSpeedRating) {
    for (ChannelId id : ChannelType::DrumSpeeds) {
      const std::int32_t i = run.FindChannel(id);
      if (i < 0) continue;
      THWChannel* ch = run.channelIndex[static_cast<std::size_t>(i)];
      ch->SetLimit(maxSpeed);
      ch->SetLowWarning(0.95 * maxSpeed);
      ch->SetHighWarning(1.05 * maxSpeed);
    }
    run.tireSpeedRating = maxSpeed;
  }
  neighbours_.LoadPIDGains();

  // Automatic start/stop settings.
  const auto active = [&run](ChannelId id) { return id != ChannelType::None && run.FindChannel(id) >= 0; };
  std::optional<bool> loadControlMode;
  if (const std::optional<TControlRunSettings> stored = ReadControlRunSettings()) {
    loop.FControlChannel = stored->channel;
    loop.FControlStart = stored->start;
    loop.FControlStop = stored->stop;
    loadControlMode = stored->loadControlMode;
  }
  if (!active(loop.FControlChannel)) {
    // Engine speed when the run has it, else drum speed, from their defaults.
    loop.FControlChannel = active(ChannelType::RPM)     ? ChannelType::RPM
                           : active(ChannelType::Speed) ? ChannelType::Speed
                                                        : ChannelType::None;
    const configkeys::ControlLimits byDefault = configkeys::DefaultControlLimits(loop.FControlChannel);
    if (loop.FControlChannel != ChannelType::None) {
      loop.FControlStart = byDefault.start;
      loop.FControlStop = byDefault.stop;
    }
  }
  // The limits are stored (a registry write) in a stretch of their own; the
  // loop is not armed before the re-arm below is taken, well after it.
  loop.Later([this, alive = std::weak_ptr(alive_)] {
    if (alive.lock() && Connected()) neighbours_.SaveControlRunLimits();
  });
  if (loadControlMode) neighbours_.SetLoadControlMode(*loadControlMode);
  loop.ResetRunState();
  neighbours_.ReselectSetPointGauge();
  neighbours_.StartRunLoopIfShown();
}

void TMakeRunConnection::ConnectedNow() {
  // The connected state re-arms the box on the acquisition thread (the
  // screen never waits for it); the run set-up follows once a tick has
  // taken the re-arm (it takes the dyno's top speed from it), and re-arms
  // again from what it set. Until a tick has taken that one too, the run's
  // commands stay off and the loop is not armed: nothing the operator
  // starts meets a box whose set-up is still on the line. The run folder
  // and next run name follow every connection, so no run is saved under a
  // stale or empty path.
  setUpPending_ = true;
  SetConnectedState(true);
  glue_.Loop().WhenRearmed([this] {
    if (!Connected()) return;
    AfterConnect();
    glue_.Loop().WhenRearmed([this] {
      if (!Connected()) return;
      setUpPending_ = false;
      RefreshRunCommands();
    });
  });
}

void TMakeRunConnection::AfterConnect() {
  std::string path;
  bool mapped = false;
  std::string mappedName;
  neighbours_.LoadTreeExpansion(path, mapped, mappedName);
  if (path.empty() || !IsDirectory(WithTrailingSlash(path))) {
    path = platform::ProgramFolder();
    if (path.empty()) path = GetFirstFixedDrive();
    mapped = false;
    mappedName.clear();
    neighbours_.SaveTreeExpansion(path, mapped, mappedName);
  }
  // A hold still out (an earlier connection's read) is let go: its result
  // is not acted on.
  glue_.Loop().EndSetUpHold(std::exchange(folderHold_, 0));
  const std::uint64_t hold = folderHold_ = glue_.Loop().HoldForSetUp();
  // Connected, but not armed until the folder is read: the bar says so.
  glue_.Loop().SetMessageText(clBlack, clYellow, StrId(2444, "Reading the run folder..."), runloop::kMessageBar);
  StartOnFolderThread([hold, path, base = GetDefaultRunName(), alive = std::weak_ptr(alive_)] {
    auto seed = std::make_shared<TRunFolderSeed>(ReadRunFolderSeed(path, base));
    platform::HandOverSent(*seed);
    // Handed to the application object, which outlives the screen; the
    // screen is looked for on the GUI thread, where it ends.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [hold, seed, alive] {
          platform::HandOverReceived();
          if (const std::shared_ptr<TMakeRunConnection*> self = alive.lock()) (*self)->RunFolderRead(hold, *seed);
        },
        Qt::QueuedConnection);
  });
}

void TMakeRunConnection::RunFolderRead(std::uint64_t hold, const TRunFolderSeed& seed) {
  if (hold != folderHold_) return;
  folderHold_ = 0;
  // Dropped when the link went or the loop stopped meanwhile.
  if (!glue_.Loop().EndSetUpHold(hold) || !Connected()) return;
  TMakeRun& run = Run();
  SeedMakeRun(&run, seed);
  // The gauges take the seeded limits with the screen's part of this
  // re-arm (AfterResetRun), a later tick.
  glue_.Loop().ResetRunState();
  FMakeRunReady = true;
  glue_.UpdateCaption(run.RunPath());
}

// ---------------------------------------------------------------------------
// Channel names, re-arming, air/fuel type.

void TMakeRunConnection::LocalizeChannelNames() {
  TMakeRun& run = Run();
  if (run.channelIndex.empty()) return;
  for (THWChannel* ch : run.channelIndex) {
    const ChannelId id = ch->id;
    const ChannelId kind = ChannelType::Of(id);
    if (ChannelType::IsFloat(id)) {
      const std::uint32_t systemType = (id.Value() >> 8) & 0x7Fu;
      if (systemType == kTiedGaugesSystemType && ChannelType::AddOnIndexOf(id) == ChannelType::Braking.Value())
        ch->name = ChannelLongName(ChannelType::Braking);
    } else if (kind == ChannelType::Temperature) {
      ch->name = id == ChannelType::TireTemperature ? StrId(252, "Tire Temperature") : StrId(251, "Brake Temperature");
    } else if (kind == ChannelType::Analog) {
      AnalogChannel analog;
      analog.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, std::to_string(id.Value()));
      ch->name = analog.name.empty() ? ChannelLongName(ChannelType::Analog) : analog.name;
    } else {
      ch->name = ChannelLongName(kind);
      if (kind == ChannelType::AirFuel) {
        const int fuel = static_cast<int>(ch->airFuelType);
        const std::string fuelText = TheFuelList().DisplayName(fuel).value_or(std::string());
        if (!fuelText.empty()) ch->name += " " + fuelText;
      }
    }
  }
  // Channels of one kind that ended up with one name are told apart by
  // their instance numbers.
  for (THWChannel* a : run.channelIndex) {
    bool renamed = false;
    for (THWChannel* b : run.channelIndex) {
      if (a == b || ChannelType::Of(a->id) != ChannelType::Of(b->id) || a->name != b->name) continue;
      b->name += " " + std::to_string(ChannelType::InstanceOf(b->id) + 1);
      renamed = true;
    }
    if (renamed) a->name += " " + std::to_string(ChannelType::InstanceOf(a->id) + 1);
  }
}

void TMakeRunConnection::ResetRunState() { glue_.Loop().RearmNow(); }

void TMakeRunConnection::AfterResetRun() {
  TMakeRun& run = Run();
  // A dial changed by the ranges and again by its titles is drawn once,
  // when the titles' stretches reach it.
  neighbours_.DeferDialDrawing();
  if (FConfigGauges) neighbours_.ApplyChannelRanges();
  LocalizeChannelNames();
  // Each gauge whose title changes is drawn again: the titles follow in
  // stretches of their own, the first after this one (which took the
  // re-arm), a later re-arm's starting them over. A link lost first has the
  // dials drawn without them.
  glue_.Loop().Later([this, round = ++titleRound_, alive = std::weak_ptr(alive_)] {
    if (alive.lock() && Connected()) StepGaugeTitles(0, round);
  });
  std::vector<ChannelId> loadChannels;
  for (const THWChannel* ch : run.channelIndex) {
    if (ch->flags & THWChannel::kFlagSetPoint) loadChannels.push_back(ch->id);
  }
  neighbours_.SetLoadChannels(loadChannels);
  bool tied = true;
  for (AcqSystem* system : run.acqSystems) {
    if (system == nullptr || system->GetSystem() == nullptr || !system->IsEnabled() || !system->IsChecked()) continue;
    if (system->GetSystem()->GetTypeCode() != kTiedGaugesSystemType) continue;
    const std::string key = system->GetSystem()->GetRegistryKey();
    if (!key.empty()) tied = ReadGaugesTied(key, tied);
  }
  neighbours_.SetGaugesTied(tied);
}

void TMakeRunConnection::StepGaugeTitles(int from, std::uint64_t round) {
  if (round != titleRound_) return;
  runloop::TRunLoop& loop = glue_.Loop();
  if (loop.Rearming()) {
    // A re-arm is asked for or on the line (or the set-up after a
    // connection holds the loop): the titles wait until its screen part is
    // done, which starts them over from what it took. Should the link go
    // first, the next connection's re-arm starts them anew. The dials not
    // yet reached are drawn meanwhile, so none is left with its needle still
    // should the wait be dropped (a run that ends first clears it).
    StepDialDrawing(from);
    loop.WhenRearmed([this, from, round, alive = std::weak_ptr(alive_)] {
      if (alive.lock() && Connected()) StepGaugeTitles(from, round);
    });
    return;
  }
  const int next = neighbours_.UpdateGaugeTitlesFrom(from, kTitleStep);
  if (next < 0) return;
  // Titles come from a connected run's channels: a link lost meanwhile ends them.
  loop.Later([this, next, round, alive = std::weak_ptr(alive_)] {
    if (alive.lock() && Connected()) StepGaugeTitles(next, round);
  });
}

void TMakeRunConnection::StepDialDrawing(int from) {
  const int next = neighbours_.ResumeDialDrawingFrom(from, kTitleStep);
  if (next < 0) return;
  glue_.Loop().Later([this, next, alive = std::weak_ptr(alive_)] {
    if (alive.lock()) StepDialDrawing(next);
  });
}

void TMakeRunConnection::LoadAirFuelType() {
  std::int32_t type = ReadAirFuelType();
  if (type > TheFuelList().GetAFTypeCount()) type = 1;
  for (THWChannel* ch : Run().channelIndex) {
    if (ChannelType::Of(ch->id) == ChannelType::AirFuel) ch->airFuelType = type;
  }
}

void TMakeRunConnection::SaveAirFuelType() {
  TMakeRun& run = Run();
  if (run.channelIndex.empty()) return;
  std::int32_t type = 1;
  for (const THWChannel* ch : run.channelIndex) {
    if (ChannelType::Of(ch->id) == ChannelType::AirFuel) {
      type = static_cast<std::int32_t>(ch->airFuelType);
      break;
    }
  }
  StoreAirFuelType(type);
}

}  // namespace talmik7::makerun
