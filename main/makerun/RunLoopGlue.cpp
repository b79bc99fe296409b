#include "makerun/RunLoopGlue.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include "UserPrompt.h"
#include "gauges/QKLED.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/QKMessageForm.h"
#include "makerun/RunBars.h"
#include "runfiles/Prnutils.h"
#include "runfiles/RunRecovery.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::makerun {

namespace {

// The window's command of each run-loop action.
constexpr std::pair<runloop::TRunAction, TCommand> kRunCommands[] = {
    {runloop::TRunAction::Sample, TCommand::SampleAction},
    {runloop::TRunAction::MakeRun, TCommand::ActionMakeRun},
    {runloop::TRunAction::EndRun, TCommand::ActionEndRun},
    {runloop::TRunAction::EditMode, TCommand::EditMode},
    {runloop::TRunAction::LoadControlOff, TCommand::LoadControlOffAction},
    {runloop::TRunAction::CycleTest, TCommand::CycleTestAction},
    {runloop::TRunAction::LoadFile, TCommand::LoadFileAction},
    {runloop::TRunAction::EBrake, TCommand::EBrakeAction},
    {runloop::TRunAction::Load, TCommand::LoadAction},
    {runloop::TRunAction::ControlRun, TCommand::ControlRunAction},
    {runloop::TRunAction::ConfigRun, TCommand::ConfigRun},
};

// What the run loop allows with no run under way: everything but End Run,
// and Load Control only once load control mode is on (its ticks say so).
bool AllowedBetweenRuns(runloop::TRunAction action) {
  return action != runloop::TRunAction::EndRun && action != runloop::TRunAction::Load;
}

TCommand CommandOf(runloop::TRunAction action) {
  for (const auto& [a, c] : kRunCommands) {
    if (a == action) return c;
  }
  return TCommand::SampleAction;  // every action is in the table
}

}  // namespace

TRunLoopGlue::TRunLoopGlue(QWidget* mainWindow, TMakeRunWindow& window, TMakeRunStatusPanel* status,
                           TCommandTable& commands)
    : QObject(mainWindow), main_(mainWindow), window_(window), status_(status), commands_(commands) {
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("RunLoopTimer"));
  timer_->setInterval(runloop::kRunLoopIntervalMs);
  loop_ = std::make_unique<runloop::TRunLoop>(run_, acq_, platform::CurrentClock(), keys_, *this, acq_);
  connect(timer_, &QTimer::timeout, this, [this] { loop_->RunLoop(); });
  // The box's answer to a begin is acted on as it comes, on this thread.
  acq_.TellWhenRunEndAnswered([this] {
    QMetaObject::invokeMethod(
        this, [this] { loop_->BoxJobAnswered(); }, Qt::QueuedConnection);
  });

  // The keys are heard whatever control of the window holds the keyboard.
  keyFilter_ = new runloop::TKeyLatchFilter(keys_, *main_, this);
  qApp->installEventFilter(keyFilter_);
  main_->installEventFilter(this);

  // The run loop decides what a click on these actions does.
  for (runloop::TRunAction a : {runloop::TRunAction::Sample, runloop::TRunAction::EBrake, runloop::TRunAction::MakeRun,
                                runloop::TRunAction::EndRun}) {
    commands_.Bind(CommandOf(a), [this, a] { Triggered(a); });
  }
  // What the loop switches as sampling starts and ends, and as load
  // control mode goes on and off. (Those it shares with the link are the
  // link's rows; Edit Mode is the screen's.)
  for (runloop::TRunAction a : {runloop::TRunAction::MakeRun, runloop::TRunAction::EndRun, runloop::TRunAction::Load}) {
    commands_.SetCondition(CommandOf(a), [this, a] { return Allowed(a); });
    commands_.Refresh(CommandOf(a));
  }
  if (status_) {
    const auto draw = [this](shell::TQKStatusBar& bar, int panel, const QRect& r, QPainter& p) {
      MessageQKStatusBarDrawPanel(bar, panel, r, p);
    };
    status_->MessageQKStatusBar->OnDrawPanel = draw;
    status_->TimerQKStatusBar->OnDrawPanel = draw;
  }
}

TRunLoopGlue::~TRunLoopGlue() {
  acq_.TellWhenRunEndAnswered({});
  timer_->stop();
  qApp->removeEventFilter(keyFilter_);
  main_->removeEventFilter(this);
}

void TRunLoopGlue::ExitMenuLoop() {
  loop_->FInMenu = false;
  loop_->FlushKeyStates();
}

bool TRunLoopGlue::eventFilter(QObject* watched, QEvent* event) {
  // A press made while the window was elsewhere must not act now.
  if (watched == main_ && event->type() == QEvent::FocusIn) loop_->FlushKeyStates();
  // A key that ends the recording is taken as it goes down: a menu opened
  // or a focus change before the next tick cannot drop it.
  if (watched == main_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape ends a search of the ports; the loop (stopped meanwhile) never
    // sees that press.
    if (key == Qt::Key_Escape && window_.EndPortSearch()) return true;
    loop_->KeyPressed(runloop::KeyFromQt(key));
  }
  return QObject::eventFilter(watched, event);
}

QAction* TRunLoopGlue::ActionOf(runloop::TRunAction action) const { return commands_.Action(CommandOf(action)); }

void TRunLoopGlue::Triggered(runloop::TRunAction action) {
  // A checkable action flips itself before it triggers; the loop's own
  // state is the one that counts.
  if (QAction* q = ActionOf(action); q && q->isCheckable()) {
    const QSignalBlocker block(q);
    q->setChecked(checked_[action]);
  }
  switch (action) {
    case runloop::TRunAction::Sample:
      loop_->SampleActionExecute();
      break;
    case runloop::TRunAction::EBrake:
      loop_->EBrakeActionExecute();
      break;
    case runloop::TRunAction::MakeRun:
      loop_->ActionMakeRunExecute();
      break;
    case runloop::TRunAction::EndRun:
      loop_->ActionEndRunExecute();
      break;
    default:
      break;
  }
}

void TRunLoopGlue::Later(std::function<void()> step) {
  // A queued call on the glue: dropped with it, run in the order asked.
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool TRunLoopGlue::RunLoopTimerEnabled() { return timer_->isActive(); }

void TRunLoopGlue::SetRunLoopTimerEnabled(bool on) {
  if (on) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

bool TRunLoopGlue::MainWindowActive() { return main_->isActiveWindow(); }

bool TRunLoopGlue::MainWindowHasFocus() {
  if (!main_->isActiveWindow() || QApplication::activePopupWidget()) return false;
  QWidget* focus = QApplication::focusWidget();
  return focus == nullptr || focus == main_;
}

bool TRunLoopGlue::MessageFormActive() { return FMessageForm && FMessageForm->isActiveWindow(); }

void TRunLoopGlue::ShowMessageForm(const std::string& text) {
  auto* form = new TQKMessageForm(main_, QString::fromStdString(text));
  FMessageForm = form;
  form->exec();
  delete form;
  FMessageForm = nullptr;
}

void TRunLoopGlue::CloseMessageForm() {
  if (FMessageForm) FMessageForm->close();
}

bool TRunLoopGlue::GraphWindowActive() { return FGraphWindow && FGraphWindow->Active(); }

void TRunLoopGlue::ShowMakeRunGraph(const std::string& runPath) {
  // A window from before is freed first; the new one shows when its runs
  // are loaded, and the loop learns of its end.
  FGraphWindow.reset();
  FGraphWindow = window_.MakeGraphWindow(
      runPath, *graphLoader_, [this] { loop_->GraphWindowClosed(); }, true);
}

void TRunLoopGlue::GraphSavedRun(const std::string& runPath) {
  FGraphedRun = window_.MakeGraphWindow(runPath, *graphLoader_, {}, false);
}

void TRunLoopGlue::CloseGraphWindow() {
  if (FGraphWindow) FGraphWindow->Close();
}

void TRunLoopGlue::ShowErrorBox(const std::string& text, const std::string& caption) {
  platform::MessageBox(text, caption, platform::MB_OK);
}

bool TRunLoopGlue::AskYesNo(const std::string& text, const std::string& caption) {
  return platform::MessageBox(text, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

void TRunLoopGlue::SetBarText(int bar, const std::string& text, TColor textColor, TColor backColor) {
  if (bar != runloop::kMessageBar && bar != runloop::kTimerBar) return;
  bars_[bar] = {QString::fromStdString(text), textColor, backColor};
  if (!status_) return;
  shell::TQKStatusBar* widget = bar == runloop::kMessageBar ? status_->MessageQKStatusBar : status_->TimerQKStatusBar;
  widget->FontColor = ToQColor(textColor);
  widget->SetPanelText(0, bars_[bar].text);
  widget->update();
}

void TRunLoopGlue::MessageQKStatusBarDrawPanel(shell::TQKStatusBar& bar, int panel, const QRect& rect,
                                               QPainter& painter) {
  if (!status_ || panel < 0 || panel >= static_cast<int>(bar.Panels().size())) return;
  const bool timerBar = &bar == status_->TimerQKStatusBar;
  const Bar& state = bars_[timerBar ? runloop::kTimerBar : runloop::kMessageBar];
  const bool last = panel == static_cast<int>(bar.Panels().size()) - 1;
  DrawRunBarPanel(painter, rect, timerBar, bar.Panels()[static_cast<std::size_t>(panel)].Alignment,
                  last && bar.SizeGrip(), state.text, state.textColor, state.backColor);
}

void TRunLoopGlue::RepaintNow() { main_->repaint(); }

bool TRunLoopGlue::ActionChecked(runloop::TRunAction action) {
  if (action != runloop::TRunAction::Sample && action != runloop::TRunAction::EBrake) {
    if (QAction* q = ActionOf(action)) return q->isChecked();
  }
  return checked_[action];
}

void TRunLoopGlue::SetActionChecked(runloop::TRunAction action, bool on) {
  checked_[action] = on;
  if (QAction* q = ActionOf(action)) {
    const QSignalBlocker block(q);
    q->setCheckable(true);
    q->setChecked(on);
  }
}

void TRunLoopGlue::SetActionAllowed(runloop::TRunAction action, bool on) {
  allowed_[action] = on;
  commands_.Refresh(CommandOf(action));
}

bool TRunLoopGlue::Allowed(runloop::TRunAction action) const {
  const auto i = allowed_.find(action);
  return i != allowed_.end() ? i->second : AllowedBetweenRuns(action);
}

void TRunLoopGlue::AllowAsBetweenRuns() {
  allowed_.clear();
  for (const auto& [action, command] : kRunCommands) commands_.Refresh(command);
}

void TRunLoopGlue::SetLamp(runloop::TRunLamp lamp, bool on) {
  if (!status_) return;
  switch (lamp) {
    case runloop::TRunLamp::Sampling:
      status_->SamplingLED->SetLedOn(on);
      break;
    case runloop::TRunLamp::LoadControl:
      status_->LoadControlLED->SetLedOn(on);
      break;
    case runloop::TRunLamp::Brake:
      status_->BrakeLED->SetLedOn(on);
      break;
  }
}

bool TRunLoopGlue::SetPointControlsEnabled() { return status_ && status_->SetPointUpDown->isEnabled(); }

void TRunLoopGlue::DisableSetPointControls() {
  if (!status_) return;
  status_->SetPointUpDown->setEnabled(false);
  status_->SetPointEdit->clear();
  status_->SetPointEdit->setEnabled(false);
}

void TRunLoopGlue::UpdateCaption(const std::string& runPath) { window_.ShowRunInCaption(runPath); }

std::vector<std::string> TRunLoopGlue::RecoverInterruptedRuns(const std::string& folder) {
  std::vector<std::string> names;
  for (const RecoveredRun& run : talmik7::RecoverInterruptedRuns(folder)) names.push_back(run.to);
  return names;
}

std::string TRunLoopGlue::GetNextRunNameAfter(const std::string& runPath) {
  return talmik7::GetNextRunNameAfter(runPath);
}

}  // namespace talmik7::makerun
