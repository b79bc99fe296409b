/*
 * Joins the make-run commands and the main window to the code that needs them but knows neither:
 * the gauge commands, load testing, the simulated dyno and the hardware setup. The host classes
 * keep references and ask the connection, the run loop's glue or the window anew at each call, so
 * they hold no copy of run state that could grow stale. Two event-driven helpers deal with the
 * keyboard: one commits a typed set point when its box loses the focus, the other returns stray
 * focus to the window. Both work by moving the focus to the window itself, which sets off the
 * commit.
 */
#include "makerun/MakeRunHosts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "CryptData.h"
#include "Paths.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "acqlib/AcqThread.h"
#include "command/CommandTable.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/LoadProfile.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/SimulatedDynoCommands.h"
#include "setup/HardwareSetupCommands.h"

namespace talmik7::makerun {

namespace {

// The template folder under the user's data folder.
constexpr const char* kTemplateFolder = "Templates";
// The map a test made from the stored settings is named after, in the user's data folder.
constexpr const char* kUntitledMap = "Untitled.cyc";
// The status panel that says "Simulated dyno" while it runs.
constexpr int kDynoStatusWidth = 120;  // pixels: the text and its margin

// Taking the focus for the window makes the control that held it receive a focus-out event. For
// the set-point box that event is what commits the typed value, so this call does more than move
// the keyboard.
void ClearActiveControl(QWidget& window) { window.setFocus(Qt::OtherFocusReason); }

// Answers the gauge commands from the make-run side. The run, the connection and the status panel
// are fetched through the make-run commands at the moment of the call, so those must exist before
// a method that uses them is called.
class TGaugeHost final : public gaugepanel::TGaugeCommandHost {
 public:
  TGaugeHost(TMakeRunCommands& makeRun, TMakeRunHost& host, TCommandTable& commands)
      : makeRun_(makeRun), host_(host), commands_(commands) {}

  TCommandTable& Commands() override { return commands_; }
  bool MakeRunScreenShown() override { return host_.MakeRunScreenShown(); }
  void ShowGaugeToolBar(bool on) override {
    host_.ShowGaugeToolBar(on);
    // The menu item's tick follows the tool bar here, so that a change asked for by code leaves
    // the two agreeing. setChecked does not emit triggered, so a handler of that signal is not run
    // by it.
    commands_.Action(TCommand::GaugeToolBarItem)->setChecked(on);
  }
  // The qualifier is needed: inside the class the plain name finds this method, which takes no
  // window, and not the function above.
  void ClearActiveControl() override { makerun::ClearActiveControl(host_.Window()); }
  TMakeRun& Run() override { return makeRun_.RunLoopGlue()->Run(); }
  const TUnitList& Units() override { return host_.Units(); }
  gaugepanel::TGaugeTitleOptions TitleOptions() override {
    const TMakeRunConnection& c = Connection();
    // Filled by position, so this order must follow the order of the fields in the options struct.
    // SetTitleOptions below is the way back into the connection.
    return {c.GaugeDefaultTitles, c.GaugeDisplayUnits, c.GaugeAlignUnits};
  }
  // Being connected is not enough: the run must also have been made ready.
  bool SpeedRangeReady() override { return Connection().Connected() && Connection().FMakeRunReady; }
  void EnableSetPointControls(const std::string& text) override {
    TMakeRunStatusPanel& s = *makeRun_.StatusPanel();
    s.SetPointUpDown->setEnabled(true);
    s.SetPointEdit->setEnabled(true);
    s.SetPointEdit->setText(QString::fromStdString(text));
    // A long number shows its leading digits, not its last ones.
    s.SetPointEdit->setCursorPosition(0);
  }
  void DisableSetPointControls() override { makeRun_.RunLoopGlue()->DisableSetPointControls(); }
  std::string TemplatePath() override { return makeRun_.TemplatePath(); }
  void SetTemplatePath(const std::string& path) override { makeRun_.SetTemplatePath(path); }
  void TemplateLoaded() override { makeRun_.TemplateLoaded(); }
  std::string TemplateFolder() override { return platform::UserDataFolder() + "/" + kTemplateFolder; }
  bool ConfigGauges() override { return Connection().FConfigGauges; }
  bool GaugeFaceFromLanguage() override { return gaugeedit::LanguageHasOwnGaugeFace(GetLangOffset()); }
  gaugeedit::TGaugeFont DefaultGaugeFont() override { return Connection().DefaultGaugeFont; }
  void SetTitleOptions(const gaugepanel::TGaugeTitleOptions& o) override { Connection().SaveGaugeTitleOptions(o); }
  void SaveDefaultGaugeFont(const gaugeedit::TGaugeFont& font) override {
    // Qualified for the same reason as ClearActiveControl. The connection's font is passed along
    // with the new one, and DefaultGaugeFont above reads that same field.
    makerun::SaveDefaultGaugeFont(font, Connection().DefaultGaugeFont);
  }
  bool Connected() override { return Connection().Connected(); }
  std::int32_t LanguageOffset() override { return GetLangOffset(); }

 private:
  TMakeRunConnection& Connection() const { return *makeRun_.Connection(); }

  TMakeRunCommands& makeRun_;
  TMakeRunHost& host_;
  TCommandTable& commands_;
};

// Watches the set-point box through an event filter, from focus-in to focus-out. It is a child of
// the box, so it goes with the box and needs no other owner. Enter, ten idle seconds or a click
// elsewhere that moves the focus all end in Exit, which commits; there is no way out here that
// restores the earlier text.
class TSetPointEntry : public QObject {
 public:
  TSetPointEntry(TMakeRunCommands& makeRun, QWidget& window, QLineEdit& edit)
      : QObject(&edit), makeRun_(makeRun), window_(window), edit_(edit) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("SetPointEditTimer"));
    timer_->setInterval(kTimerMs);
    connect(timer_, &QTimer::timeout, this, [this] { IdleTick(); });
    edit_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != &edit_) return false;
    switch (e->type()) {
      case QEvent::FocusIn:
        Enter();
        break;
      case QEvent::FocusOut:
        Exit();
        break;
      case QEvent::MouseButtonPress:
        // A press on a box without the focus is no activity of its own: gaining the focus stamps
        // the time in Enter.
        if (edit_.hasFocus()) Touch();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          // The focus-out this causes runs Exit, so the value is handed over before the key is
          // swallowed. Passed on, the same Enter could also reach the window, where it is a key of
          // the run.
          ClearActiveControl(window_);
          return true;  // swallowed
        }
        Touch();
        break;
      }
      default:
        break;
    }
    // False lets the box handle the event itself, so typing and focus drawing work as usual.
    return false;
  }

 private:
  // 16768193: the light blue of a box being typed in.
  static constexpr const char* kEditingStyle = "background: rgb(193, 220, 255)";
  // The tick sets how late the idle end can be. With a last key 3.4 s after the timer started, the
  // tick at 13 s sees 9.6 s and waits, and the tick at 14 s sees 10.6 s and gives the box up.
  static constexpr int kTimerMs = 1000;
  static constexpr std::chrono::seconds kIdle{10};

  void Touch() { lastActivity_ = std::chrono::steady_clock::now(); }
  void Enter() {
    edit_.setStyleSheet(QString::fromLatin1(kEditingStyle));
    // Stamped before the timer starts; otherwise the first tick would measure from an earlier
    // entry and could end this one at once.
    Touch();
    timer_->start();
  }
  void IdleTick() {
    if (std::chrono::steady_clock::now() - lastActivity_ >= kIdle) {
      ClearActiveControl(window_);
      timer_->stop();
    }
  }
  // Runs on a focus-out of whatever cause, including another window becoming active, so a
  // half-typed number is committed then too. The value goes to the gauges even when the text was
  // not changed.
  void Exit() {
    const double v = loadtest::SetPointEntryValue(edit_.text().toStdString());
    // The gauge commands may not be there; the box is then still put back to its resting look.
    if (makeRun_.GaugeCommands()) makeRun_.GaugeCommands()->SetPoints().SetSetPointValue(v);
    edit_.setStyleSheet(QStringLiteral("background: white"));
    timer_->stop();
  }

  TMakeRunCommands& makeRun_;
  QWidget& window_;
  QLineEdit& edit_;
  QTimer* timer_;
  std::chrono::steady_clock::time_point lastActivity_{};
};

}  // namespace

// On the make-run screen the window itself holds the keyboard, so that the
// run loop hears Enter, Escape and its other keys. The set-point box takes
// it while a set point is typed (and gives it back), and the menu bar while
// the operator walks it by keys, until a menu of it has closed: once no menu
// is open the keys are the run's again, not the bar's (which would open the
// menu just closed again on Enter). Any other control that comes to hold it
// (a control of a page not shown, an editor opened there, the one a closing
// dialog hands it back to, the page itself as the screens change) gives it
// back to the window at once.
class TKeyboardKeeper : public QObject {
 public:
  TKeyboardKeeper(TMakeRunHost& host, QLineEdit& setPointEdit, QObject* owner)
      : QObject(owner), host_(host), edit_(setPointEdit) {
    // Naming this object as the context ends the connection when the keeper is destroyed, so a
    // later focus change cannot call into it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Keep(now); });
  }

  // The window's menus have all closed.
  void MenusClosed() {
    QWidget& window = host_.Window();
    QWidget* holder = QApplication::focusWidget();
    // A popup still open means the operator is moving from one menu to the next, and the bar must
    // keep the keys for that.
    if (!host_.MakeRunScreenShown() || QApplication::activePopupWidget() != nullptr) return;
    if (holder != nullptr && holder->window() == &window && qobject_cast<QMenuBar*>(holder) != nullptr)
      ClearActiveControl(window);
  }

 private:
  void Keep(QWidget* now) {
    QWidget& window = host_.Window();
    // Giving the window the focus emits focusChanged again and re-enters here; this first test
    // ends that second call. On other screens the focus is left alone.
    if (now == &window || !host_.MakeRunScreenShown()) return;
    if (now == nullptr) {
      // The control that held it went (hidden, disabled): the window takes
      // it, so that it is the window's again when the window is next active,
      // not the first control Qt finds.
      if (window.isActiveWindow()) ClearActiveControl(window);
      return;
    }
    // Dialogs and other top-level windows keep their own focus.
    if (now->window() != &window) return;
    // The box counts as in use just while it is visible; hidden with its page, it loses the
    // keyboard like other controls.
    if ((now == &edit_ && edit_.isVisible()) || qobject_cast<QMenuBar*>(now) != nullptr) return;
    ClearActiveControl(window);
  }

  TMakeRunHost& host_;
  QLineEdit& edit_;
};

namespace {

// Serves load control, cycle tests and load files with one object, since each may have to stop or
// question another. Gauge calls go on to the set-point gauges, so the gauge commands must have
// been made first.
class TLoadTestSideOnWindow final : public TLoadTestSide {
 public:
  TLoadTestSideOnWindow(TMakeRunCommands& makeRun, TMakeRunHost& host, TCommandTable& commands)
      : makeRun_(makeRun), host_(host), commands_(commands) {}

  // TLoadControlWindow
  bool LoadModeChecked() override { return commands_.Action(TCommand::LoadModeAction)->isChecked(); }
  void SetLoadModeChecked(bool on) override {
    QAction* a = commands_.Action(TCommand::LoadModeAction);
    // The tick is set to match a state already decided, so the action's signals are held until the
    // end of this method. Without that, a handler of toggled would take the change for the
    // operator's own.
    const QSignalBlocker hold(a);
    a->setChecked(on);
  }

  // TLoadTestWindow
  void SetLoadControlOff(bool on) override { makeRun_.Connection()->SetLoadControlOff(on); }
  std::unique_ptr<loadtest::CycleTest> MakeDefaultCycleTest() override {
    return loadtest::MakeDefaultLoadTest(makeRun_.RunLoopGlue()->Run(), platform::UserDataFolder() + "/" + kUntitledMap,
                                         ReadLoadTestSettings());
  }
  void StopLoadFromFile() override {
    loadtest::TLoadFileControl* f = makeRun_.LoadFileControl();
    // Tested first so that asking for a stop when nothing is running changes nothing;
    // StopCycleTesting below does likewise.
    if (f && f->On()) f->SetLoadFromFile(false);
  }

  // TLoadFileWindow
  std::string AskLoadControlFile(const std::string& last) override {
    QFileDialog dialog(&host_.Window());
    dialog.setObjectName(QStringLiteral("LoadControlFileDialog"));
    dialog.setWindowTitle(QString::fromStdString(StrId(826, "Load Control From File")));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QString::fromStdString(StrId(1543, "Text Files")) + " (*.txt *.csv *.prn)",
                           QString::fromStdString(StrId(1545, "All Files")) + " (*)"});
    // The dialog opens where the last file was: "maps/a.txt" gives "maps". A bare "a.txt" or an
    // empty path has no parent folder, and the user's data folder is used instead.
    const std::string folder = std::filesystem::path(last).parent_path().string();
    dialog.setDirectory(QString::fromStdString(folder.empty() ? platform::UserDataFolder() : folder));
    // An empty string tells the caller that no file was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
  }
  loadtest::TCycleUnit ShownUnit(ChannelId id) override {
    return loadtest::CycleUnitOf(id, &host_.Units(), &makeRun_.RunLoopGlue()->Run());
  }
  void StopCycleTesting() override {
    loadtest::TLoadTesting* t = makeRun_.LoadTesting();
    if (t && t->Testing()) t->SetCycleTesting(false);
  }

  // TLoadTestGauges
  bool GaugeEditMode() override { return makeRun_.MakeRunPanel()->EditMode(); }
  int FindLoadGauge(ChannelId id, bool byType) override { return SetPoints().FindLoadGauge(id, byType); }
  double TakeLoadGaugeSetPoint(int gauge) override { return SetPoints().TakeGaugeSetPoint(gauge); }
  void PutLoadGaugeTarget(int gauge, double target) override { SetPoints().PutGaugeTarget(gauge, target); }

 private:
  gaugepanel::TSetPointGauges& SetPoints() { return makeRun_.GaugeCommands()->SetPoints(); }

  TMakeRunCommands& makeRun_;
  TMakeRunHost& host_;
  TCommandTable& commands_;
};

class TSimulatedDynoOnWindow final : public TSimulatedDynoHost {
 public:
  // Constructing this adds a panel to the status bar, so a second object would add a second panel.
  // The index kept is where ShowDynoStatus writes.
  TSimulatedDynoOnWindow(TMakeRunCommands& makeRun, TMakeRunHost& host, TCommandTable& commands)
      : makeRun_(makeRun), host_(host), commands_(commands), panel_(host.AddStatusPanel(kDynoStatusWidth)) {}
  int SelectedComPort() const override { return makeRun_.Connection()->FComPort; }
  void ShowMakeRunScreen() override {
    // The command's visibility is brought up to date before the screen changes, so the menu agrees
    // with the configuration as the screen appears.
    DynoConfigurationChanged();
    host_.ShowMakeRunScreen();
  }
  void LeaveMakeRunScreen() override {
    // With another screen already shown, the operator is left there and not moved to the graph.
    if (host_.MakeRunScreenShown()) host_.ShowGraphScreen();
  }
  void DynoConfigurationChanged() override {
    // The make-run command is offered while the first configuration file exists in the data
    // folder, so this must be called again after that file is written or removed.
    commands_.Action(TCommand::ShowMakerun)->setVisible(platform::DataFileExists(DiveConfigFileName(1)));
  }
  void ShowDynoStatus(const QString& text) override { host_.SetStatusText(Qt::black, text, panel_); }
  void Explain(const std::string& text) override {
    platform::MessageBox(text, "Talmik 7", platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  bool RecordingLetsGo(std::function<void()> then) override {
    return makeRun_.RecordingLetsGo(TCommand::SimulatedDyno, std::move(then));
  }

 private:
  TMakeRunCommands& makeRun_;
  TMakeRunHost& host_;
  TCommandTable& commands_;
  int panel_;
};

class THardwareSetupOnWindow final : public THardwareSetupHost {
 public:
  THardwareSetupOnWindow(TMakeRunCommands& makeRun, TMakeRunHost& host) : makeRun_(makeRun), host_(host) {}
  bool Connected() const override { return makeRun_.Connection()->Connected(); }
  TMakeRun& Run() override { return makeRun_.RunLoopGlue()->Run(); }
  void ResetRunState() override { makeRun_.Connection()->ResetRunState(); }
  QWidget* Window() override { return &host_.Window(); }
  const TUnitList& Units() const override { return host_.Units(); }
  // Null until the connection is bound, so callers must test it before use.
  acqlib::TAcqLibrary* Library() override {
    return makeRun_.Connection()->Bound() ? &makeRun_.RunLoopGlue()->AcqThread() : nullptr;
  }

 private:
  TMakeRunCommands& makeRun_;
  TMakeRunHost& host_;
};

}  // namespace

// The object returned is the caller's, but it keeps references to all three arguments, which must
// outlive it. The same holds for the other factories below.
std::unique_ptr<gaugepanel::TGaugeCommandHost> MakeGaugeHost(TMakeRunCommands& makeRun, TMakeRunHost& host,
                                                             TCommandTable& commands) {
  return std::make_unique<TGaugeHost>(makeRun, host, commands);
}

std::unique_ptr<TLoadTestSide> MakeLoadTestSide(TMakeRunCommands& makeRun, TMakeRunHost& host,
                                                TCommandTable& commands) {
  return std::make_unique<TLoadTestSideOnWindow>(makeRun, host, commands);
}

std::unique_ptr<TSimulatedDynoHost> MakeSimulatedDynoHost(TMakeRunCommands& makeRun, TMakeRunHost& host,
                                                          TCommandTable& commands) {
  return std::make_unique<TSimulatedDynoOnWindow>(makeRun, host, commands);
}

std::unique_ptr<THardwareSetupHost> MakeHardwareSetupHost(TMakeRunCommands& makeRun, TMakeRunHost& host) {
  return std::make_unique<THardwareSetupOnWindow>(makeRun, host);
}

void AddSetPointEntry(TMakeRunCommands& makeRun, QWidget& window, QLineEdit& edit) {
  // Not a leak: the box is the new object's parent and deletes it.
  new TSetPointEntry(makeRun, window, edit);
}

// The keeper belongs to `owner`; the caller must not delete it or use the pointer after the owner
// has gone. The host and the box must last as long as the keeper.
TKeyboardKeeper* KeepKeyboardOnTheWindow(TMakeRunHost& host, QLineEdit& setPointEdit, QObject* owner) {
  return new TKeyboardKeeper(host, setPointEdit, owner);
}

void KeyboardAfterTheMenus(TKeyboardKeeper& keeper) { keeper.MenusClosed(); }

void GiveTheWindowTheKeyboard(QWidget& window) { ClearActiveControl(window); }

}  // namespace talmik7::makerun
