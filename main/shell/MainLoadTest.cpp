// Load tests on the main window: the gauges a test writes its targets to,
// the default test made from the stored settings, the Cycle Testing and Load
// Control commands, and the run loop's and the connection's hooks.
#include <QAction>
#include <QFileDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "Main.h"
#include "Paths.h"
#include "Resource.h"
#include "command/CommandTable.h"
#include "graph/GphData.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/LoadControl.h"
#include "loadtest/LoadFileControl.h"
#include "loadtest/LoadProfile.h"
#include "makerun/GaugeCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunPanel.h"
#include "makerun/MakeRunStatusPanel.h"

namespace talmik7::shell {

namespace {

// The map a test made from the stored settings is named after, in the user's data folder.
constexpr const char* kUntitledMap = "Untitled.cyc";

// The set-point entry box: typing a value and pressing Enter, leaving the
// box, or ten seconds without a key or click in it applies the value to the
// set-point gauge.
class TSetPointEntry : public QObject {
 public:
  // Being a child of the edit box, this object and its timer are deleted by Qt together with the
  // box, so nobody has to keep a pointer to it.
  TSetPointEntry(TMain& main, QLineEdit* edit) : QObject(edit), main_(main), edit_(edit) {
    SetPointEditTimer = new QTimer(this);
    SetPointEditTimer->setObjectName(QStringLiteral("SetPointEditTimer"));
    SetPointEditTimer->setInterval(kTimerMs);
    connect(SetPointEditTimer, &QTimer::timeout, this, [this] { SetPointEditTimerTimer(); });
    edit_->installEventFilter(this);
  }

  QTimer* SetPointEditTimer;

 protected:
  // Watches the box's events and lets them through by returning false. Only Enter is held back.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != edit_) return false;
    switch (e->type()) {
      case QEvent::FocusIn: SetPointEditEnter(); break;
      case QEvent::FocusOut: SetPointEditExit(); break;
      case QEvent::MouseButtonPress:
        // A click counts as activity only when the box has the focus; gaining the focus stamps the
        // time by itself.
        if (edit_->hasFocus()) Touch();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          // Enter does not apply the value here. It moves the focus away, and the FocusOut that
          // follows does the work in SetPointEditExit, so the value is not applied twice.
          ClearActiveControl();
          return true;  // swallowed
        }
        Touch();
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  // 16768193: the light blue of a box being typed in.
  static constexpr const char* kEditingStyle = "background: rgb(193, 220, 255)";
  // The idle time is checked once a second, so the box is left up to about a second after the ten
  // seconds are over.
  static constexpr int kTimerMs = 1000;
  static constexpr std::chrono::seconds kIdle{10};

  void Touch() { lastActivity_ = std::chrono::steady_clock::now(); }
  // Giving the focus to the main window is the common way out for Enter and for the idle timer.
  void ClearActiveControl() { main_.setFocus(Qt::OtherFocusReason); }
  void SetPointEditEnter() {
    edit_->setStyleSheet(QString::fromLatin1(kEditingStyle));
    // The time is stamped before the timer starts; otherwise the first tick would compare against
    // an old time and close the box at once.
    Touch();
    SetPointEditTimer->start();
  }
  void SetPointEditTimerTimer() {
    if (std::chrono::steady_clock::now() - lastActivity_ >= kIdle) {
      ClearActiveControl();
      SetPointEditTimer->stop();
    }
  }
  // Every way of leaving the box ends here, so this is the one place that reads the text and sets
  // the gauge. The value is sent even if the text was not changed.
  void SetPointEditExit() {
    const double v = loadtest::SetPointEntryValue(edit_->text().toStdString());
    if (main_.GaugeCommands) main_.GaugeCommands->SetPoints().SetSetPointValue(v);
    edit_->setStyleSheet(QStringLiteral("background: white"));
    SetPointEditTimer->stop();
  }

  TMain& main_;
  QLineEdit* edit_;
  std::chrono::steady_clock::time_point lastActivity_{};
};

// One object plays all four host roles, which is why BuildLoadTesting passes the same side more
// than once. It must outlive the three controllers that refer to it.
class TMainLoadTestSide : public loadtest::TLoadTestWindow,
                          public loadtest::TLoadTestGauges,
                          public loadtest::TLoadControlWindow,
                          public loadtest::TLoadFileWindow {
 public:
  explicit TMainLoadTestSide(TMain& main) : main_(main) {}

  // TLoadControlWindow
  bool LoadModeChecked() override { return main_.Action(TCommand::LoadModeAction)->isChecked(); }
  void SetLoadModeChecked(bool on) override {
    QAction* a = main_.Action(TCommand::LoadModeAction);
    // With the signals blocked, setting the mark from code does not emit toggled. The action is
    // made checkable first, as it shows no check mark otherwise.
    const QSignalBlocker hold(a);
    a->setCheckable(true);
    a->setChecked(on);
  }

  // TLoadTestWindow
  void SetLoadControlOff(bool on) override { main_.Connection->SetLoadControlOff(on); }
  std::unique_ptr<loadtest::CycleTest> MakeDefaultCycleTest() override {
    return loadtest::MakeDefaultLoadTest(main_.RunLoopGlue->Run(),
                                         platform::UserDataFolder() + "/" + kUntitledMap);
  }
  void StopLoadFromFile() override {
    // The null test is needed because LoadTesting is created before LoadFileControl.
    // StopCycleTesting is the counterpart, by which control from a file ends a running cycle test.
    if (main_.LoadFileControl && main_.LoadFileControl->On()) main_.LoadFileControl->SetLoadFromFile(false);
  }

  // TLoadFileWindow
  std::string AskLoadControlFile(const std::string& last) override {
    QFileDialog dialog(&main_);
    dialog.setObjectName(QStringLiteral("LoadControlFileDialog"));
    dialog.setWindowTitle(QString::fromStdString(StrId(826, "Load Control From File")));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QString::fromStdString(StrId(1543, "Text Files")) + " (*.txt *.csv *.prn)",
                           QString::fromStdString(StrId(1545, "All Files")) + " (*)"});
    // The dialog opens in the folder of the last file: "/data/ramp.txt" gives "/data". An empty
    // path or a bare "ramp.txt" has no parent, so the user's data folder is used.
    const std::string folder = std::filesystem::path(last).parent_path().string();
    dialog.setDirectory(QString::fromStdString(folder.empty() ? platform::UserDataFolder() : folder));
    // Cancelling gives an empty string, which the caller must take as no file chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
  }
  loadtest::TCycleUnit ShownUnit(std::int32_t id) override {
    return loadtest::CycleUnitOf(id, &main_.GraphView().GraphData().Units, &main_.RunLoopGlue->Run());
  }
  void StopCycleTesting() override {
    if (main_.LoadTesting && main_.LoadTesting->Testing()) main_.LoadTesting->SetCycleTesting(false);
  }

  // TLoadTestGauges
  bool GaugeEditMode() override { return main_.GaugeCommands->Panel()->EditMode(); }
  int FindLoadGauge(std::int32_t id, bool byType) override {
    return main_.GaugeCommands->SetPoints().FindLoadGauge(id, byType);
  }
  double TakeLoadGaugeSetPoint(int gauge) override { return main_.GaugeCommands->SetPoints().TakeGaugeSetPoint(gauge); }
  void PutLoadGaugeTarget(int gauge, double target) override {
    main_.GaugeCommands->SetPoints().PutGaugeTarget(gauge, target);
  }

 private:
  TMain& main_;
};

}  // namespace

// Needs RunLoopGlue, Connection, Commands and MakeRunStatusPanel to be in place already, as all of
// them are used here.
void TMain::BuildLoadTesting() {
  auto side = std::make_unique<TMainLoadTestSide>(*this);
  LoadTesting = std::make_unique<loadtest::TLoadTesting>(RunLoopGlue->Run(), RunLoopGlue->Loop(), *RunLoopGlue,
                                                         *side, *side);
  LoadControl = std::make_unique<loadtest::TLoadControl>(RunLoopGlue->Run(), RunLoopGlue->Loop(), *RunLoopGlue,
                                                         *side);
  LoadFileControl = std::make_unique<loadtest::TLoadFileControl>(RunLoopGlue->Run(), RunLoopGlue->Loop(),
                                                                 *RunLoopGlue, *side, *side);
  // Moving the pointer does not move the object, so the references given to the three controllers
  // stay valid.
  loadTestSide_ = std::move(side);
  new TSetPointEntry(*this, MakeRunStatusPanel->SetPointEdit);

  loadtest::TLoadControl* l = LoadControl.get();
  loadtest::TLoadTesting* t = LoadTesting.get();
  loadtest::TLoadFileControl* f = LoadFileControl.get();

  // Both commands keep their check marks themselves: a click's own flip is undone first.
  const auto bind = [this](TCommand c, auto handler, TCommandTable::Condition available = {}) {
    Commands->Bind(
        c,
        [this, c, handler] {
          QAction* a = Action(c);
          // Qt has already flipped a checkable action when the handler is called. Flipping it back
          // silently lets the handler see the state before the click: an unmarked command reads as
          // unmarked, and the handler decides whether to mark it.
          if (a->isCheckable()) {
            const QSignalBlocker hold(a);
            a->setChecked(!a->isChecked());
          }
          handler();
        },
        std::move(available));
  };
  // The handlers capture plain pointers to the controllers, so these commands must not run after
  // DropLoadTesting.
  bind(TCommand::CycleTestAction, [t] { t->CycleTestActionExecute(); });
  bind(TCommand::LoadAction, [t] { t->LoadActionExecute(); });
  bind(TCommand::LoadModeAction, [l] { l->LoadModeActionExecute(); });
  bind(TCommand::ControlRunAction, [l] { l->ControlRunActionExecute(); });
  // Of the five commands, only this one is bound with a condition of its own, asked of the
  // connection.
  bind(TCommand::LoadFileAction, [f] { f->LoadFileActionExecute(); }, [this] { return Connection->Connected(); });
  // Available once the dyno is connected, Load Control once load control mode is on.
  for (TCommand c : {TCommand::CycleTestAction, TCommand::LoadModeAction, TCommand::ControlRunAction,
                     TCommand::LoadFileAction})
    Action(c)->setEnabled(Connection->Connected());
  // Starts disabled even when the dyno is connected, since load control mode has to be switched on
  // first.
  Action(TCommand::LoadAction)->setEnabled(false);
}

// Takes things down in the reverse order of building. The side goes last because the controllers
// hold references to it.
void TMain::DropLoadTesting() {
  LoadFileControl.reset();
  LoadControl.reset();
  LoadTesting.reset();
  loadTestSide_.reset();
}

}  // namespace talmik7::shell
