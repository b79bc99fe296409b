// The make-run screen's keys reach the recording after whatever the
// operator did before, through the real window on the simulated dyno: menus
// opened and their items chosen with Enter, clicks on the panel, a box
// closed by a click, and the keys handed to whatever holds the keyboard as
// the window system hands them. Enter must start a pull after each.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "EventWaits.h"
#include "SimulatedDynoFixture.h"
#include "UserPrompt.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/QKTreeView.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

// Message boxes shown as the program shows them, each closed by a click on
// its button once it is up.
class BoxesClosedByAClick : public platform::UserPromptHandler {
 public:
  explicit BoxesClosedByAClick(platform::UserPromptHandler* after) : after_(after) {
    platform::SetUserPromptHandler(this);
  }
  ~BoxesClosedByAClick() override { platform::SetUserPromptHandler(after_); }
  int Show(const std::string& text, const std::string& caption, unsigned) override {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    WhenModalIs<QMessageBox>([](QMessageBox* up) { QTest::mouseClick(up->buttons().front(), Qt::LeftButton); });
    box.exec();
    ++shown;
    return platform::IDOK;
  }
  int shown = 0;

 private:
  platform::UserPromptHandler* after_;
};

class KeysOnTheMakeRunScreen : public OnTheSimulatedDyno {
 protected:
  void Configure(DiveConfigRecord& cfg) override {
    // A dyno whose speed takes a set point.
    cfg.drumDoubles = {0.002, 0.1, 2.0};
    cfg.drumFactors = {357.0f, 550.0f * 2000.0f, 0.0f, 0.0f};
  }
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    runs = dir_.Path() + "/runs";
    std::filesystem::create_directories(runs);
    // The program's own default template, beside the program as it ships.
    std::filesystem::create_directories(ProgramDir() + "/Templates");
    std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                               ProgramDir() + "/Templates/Default.tem");
  }
  void Tick() {
    box.Advance(0.25);
    OnTheSimulatedDyno::Tick();
    QApplication::processEvents();
  }
  void UntilArmed() {
    for (int i = 0; i < kHangTicks && Loop().FRunState != runloop::Armed && !HasFatalFailure(); ++i) Tick();
    ASSERT_EQ(Loop().FRunState, runloop::Armed);
  }
  // A key as the window system hands it on: to whatever holds the keyboard.
  void Press(Qt::Key key) { QTest::keyClick(Main().windowHandle(), key); }
  // A menu of the menu bar opened and one of its items chosen with Enter.
  void Choose(const char* menuName, TCommand c) {
    auto* menu = Main().findChild<QMenu*>(menuName);
    ASSERT_NE(menu, nullptr) << menuName;
    menu->popup(Main().mapToGlobal(QPoint(60, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(menu->actions().contains(Main().Action(c))) << CommandName(c);
    menu->setActiveAction(Main().Action(c));
    QTest::keyClick(menu, Qt::Key_Return);
    menu->close();
    QApplication::processEvents();
  }
  // Enter starts a pull; Escape lets it go again some ticks later.
  bool EnterStartsAPull() {
    Press(Qt::Key_Return);
    // A tick on an update out of step acts on no key: the next one does.
    TickUntil([this] { return Loop().FRunState != runloop::Armed; }, 0.25);
    const bool started = Loop().FRunState == runloop::Sampling && box.Sampling();
    if (!started) return false;
    for (int t = 0; t < 8; ++t) {
      for (int k = 0; k < 25; ++k) {
        speed += 0.03;
        box.SetDrumSpeed(0, speed);
        box.Advance(0.01);
      }
      EXPECT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      Loop().RunLoop();
    }
    Press(Qt::Key_Escape);
    UntilArmed();
    return true;
  }
  bool TreeEditorOpen() {
    for (QLineEdit* e : Main().RunFiles().Tree()->findChildren<QLineEdit*>())
      if (!e->isHidden()) return true;
    return false;
  }
  // The set-point arrows below the panel, their upper half clicked.
  void ClickSetPointUp() {
    QSpinBox* arrows = Main().MakeRun().StatusPanel()->SetPointUpDown;
    ASSERT_TRUE(arrows->isEnabled());
    QStyleOptionSpinBox option;
    option.initFrom(arrows);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = arrows->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = arrows->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, arrows);
    QTest::mouseClick(arrows, Qt::LeftButton, {}, up.center());
  }

  std::string runs;
  double speed = 60.0;
};

// The tree chosen with a click on the graph screen and the make-run screen
// by its key; the set point chosen on the speed dial and stepped with the
// arrows below the panel; the Search menu's tree commands, which act on a
// tree this screen hides; Find Stack, its box closed by a click: after
// each, Enter starts a pull.
TEST_F(KeysOnTheMakeRunScreen, EnterStartsAPullAfterEachCommand) {
  TMain& main = ShownOnTheDyno();
  main.resize(1100, 760);
  main.RunFiles().SaveTreeExpansion(runs, false, "");
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TQKTreeView& tree = *main.RunFiles().Tree();
  ASSERT_NE(Node(runs), nullptr);
  const QModelIndex folder = tree.IndexOf(Node(runs));
  tree.scrollTo(folder);
  tree.doItemsLayout();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(folder).center());
  ASSERT_TRUE(tree.hasFocus());
  Press(Qt::Key_F11);
  ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
  WaitConnected();
  UntilArmed();
  EXPECT_TRUE(EnterStartsAPull()) << "the tree clicked on the graph screen, then F11";

  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  QWidget* dial = panel.Control(0);
  ASSERT_EQ(panel.Gauge(0).ChannelId, ChannelType::Speed);
  QTest::mouseClick(dial, Qt::LeftButton, {}, QPoint(dial->width() / 2, dial->height() / 5));
  ASSERT_EQ(panel.SetPointGauge(), dial);
  ClickSetPointUp();
  EXPECT_TRUE(EnterStartsAPull()) << "the set point stepped with the arrows below the panel";

  prompt_->Clear();
  Choose("SearchMenu", TCommand::Rename);
  EXPECT_FALSE(TreeEditorOpen());
  EXPECT_TRUE(EnterStartsAPull()) << "Search > Rename";

  Choose("SearchMenu", TCommand::Rename);
  prompt_->Answer(platform::IDCANCEL);
  Choose("SearchMenu", TCommand::Delete);
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{}) << "no question on the hidden tree";
  EXPECT_TRUE(std::filesystem::is_directory(runs));
  EXPECT_TRUE(EnterStartsAPull()) << "Search > Rename, then Search > Delete";

  {
    BoxesClosedByAClick boxes(prompt_.get());
    Choose("SearchMenu", TCommand::FindStack);
    // The ports are asked on the acquisition thread: the box shows once the
    // box is found.
    test::RunEventsUntil([&] { return boxes.shown != 0; }, std::chrono::milliseconds(kConnectHangMs));
    EXPECT_GT(boxes.shown, 0);
  }
  ASSERT_TRUE(main.MakeRun().Connection()->Connected());
  Glue().SetRunLoopTimerEnabled(false);  // the test runs the loop
  // The window system gives the window back its activation.
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  UntilArmed();
  EXPECT_TRUE(EnterStartsAPull()) << "Search > Find Stack, its box closed by a click";

  // Back on the graph screen the tree and its commands are the operator's again.
  main.ChangeTabSheet(kGraphScreen);
  const QList<QAction*> search = main.MenuItems(TMain::TMenuBarMenu::Search);
  EXPECT_TRUE(search.contains(main.Action(TCommand::Rename)));
  EXPECT_TRUE(main.Action(TCommand::Rename)->isEnabled());
}

// A menu of the menu bar opened with a click on its title and closed with
// one Escape: no menu is open, so Enter starts a pull; it does not open the
// menu again (whose first item a second Enter would run).
TEST_F(KeysOnTheMakeRunScreen, AfterAMenuIsClosedWithEscapeEnterStartsAPull) {
  TMain& main = ShownOnTheDyno();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  Press(Qt::Key_F11);
  ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
  WaitConnected();
  UntilArmed();
  QMenuBar* bar = main.menuBar();
  for (const char* name : {"SearchMenu", "DisplayMenu"}) {
    SCOPED_TRACE(name);
    auto* menu = main.findChild<QMenu*>(name);
    ASSERT_NE(menu, nullptr);
    const QPoint title = bar->mapTo(&main, bar->actionGeometry(menu->menuAction()).center());
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, title);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    Press(Qt::Key_Escape);
    ASSERT_FALSE(menu->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(EnterStartsAPull());
    const bool reopened = menu->isVisible();
    EXPECT_FALSE(reopened) << "Enter opened the menu again";
    if (reopened) menu->close();
    EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
  }
}

}  // namespace
}  // namespace talmik7::shell
