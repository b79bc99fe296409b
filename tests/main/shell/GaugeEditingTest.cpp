// The operator edits the make-run screen's gauges from the main window: Edit
// Mode shows the gauge tool bar, a tool and a drag on the panel draw a
// gauge, its frame moves and sizes it, Delete (menu item and Del key) and
// Clear All remove gauges after asking, and leaving edit mode hides the tools.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <filesystem>

#include "FileDialogName.h"
#include "MainTestSupport.h"
#include "Paths.h"
#include "Registry.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gaugepanel/TemplateOptionsForm.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"

namespace talmik7::shell {
namespace {

// Takes a screen position and maps it into the widget at every call, so a widget that moves during
// a drag gets the right local point each time. `button` is the one that changed and `buttons`
// those still held afterwards. sendEvent() delivers at once, so results can be read on return.
void Mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = w->mapFromGlobal(QPointF(global));
  QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Both ends are screen positions. The moves go out at one, two and three thirds of the way, the
// last exactly on `to`: for an offset of (40, 30) they are (13, 10), (27, 20) and (40, 30). Every
// event goes to `w`, even when the pointer has left it.
void Drag(QWidget* w, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 3; ++i) Mouse(w, QEvent::MouseMove, from + (to - from) * i / 3, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Unlike Drag, this takes a point inside the widget. It is turned into a screen position once, so
// press and release meet the same spot even if the press moves the widget.
void Click(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  const QPoint g = w->mapToGlobal(local);
  Mouse(w, QEvent::MouseButtonPress, g, button, button);
  Mouse(w, QEvent::MouseButtonRelease, g, button, Qt::NoButton);
}

class GaugeEditingTest : public MainRunsTest {
 protected:
  void Shot(const QString& name) { EXPECT_TRUE(Main().grab().save(ShotFile("gauges-" + name))); }
  // Lets the deferred deletion and the repaints run.
  void Settle() {
    // The loop runs for at least 60 ms instead of stopping at an empty queue, so events posted
    // while others are handled get their turn too.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  gaugepanel::TMakeRunPanel* Panel() { return Main().MakeRun().GaugeCommands()->Panel(); }
};

// One gauge is carried through the whole test, each step starting from the geometry the last one
// left: drawn at (200, 100) with 100 x 220, moved to (240, 130), then sized to 130 x 240.
TEST_F(GaugeEditingTest, TheOperatorDrawsMovesSizesAndDeletesAGauge) {
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  Settle();
  gaugepanel::TMakeRunPanel* panel = Panel();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_FALSE(main.findChild<QToolBar*>("ControlBar")->isVisible());

  // Edit mode from the menu shows the gauge tools; the vertical bar tool draws a bar.
  ASSERT_TRUE(main.Action(TCommand::EditMode)->isEnabled());
  main.Action(TCommand::EditMode)->trigger();
  EXPECT_TRUE(main.Action(TCommand::EditMode)->isChecked());
  EXPECT_TRUE(main.findChild<QToolBar*>("ControlBar")->isVisible());
  EXPECT_TRUE(panel->EditMode());
  main.Action(TCommand::VBarToolButton)->trigger();
  // The drag runs from top right to bottom left, so the panel has to put the corners in order:
  // left 200, top 100, width 300 - 200 = 100, height 320 - 100 = 220.
  Drag(panel, panel->mapToGlobal(QPoint(300, 100)), panel->mapToGlobal(QPoint(200, 320)));
  ASSERT_EQ(panel->GaugeCount(), 1);
  EXPECT_EQ(panel->Gauge(0).Kind, gaugeedit::gkVBar);
  auto* bar = qobject_cast<TQKBar*>(panel->Control(0));
  ASSERT_NE(bar, nullptr);
  TFrameDraw* frame = panel->FrameOf(bar);
  EXPECT_EQ(frame->geometry(), QRect(200, 100, 100, 220));
  Settle();
  Shot("1-drawn");

  // A click on the bar selects it: its frame shows the grips.
  Click(bar, QPoint(bar->width() / 2, bar->height() / 2));
  EXPECT_EQ(panel->SelectedGauge(), bar);
  EXPECT_TRUE(frame->ShowGrips());
  // grab() paints the frame immediately, without waiting for the event loop; the picture itself is
  // thrown away.
  frame->grab();
  Shot("2-selected");

  // Dragging the frame's border moves it; the record follows.
  const QPoint border = frame->mapToGlobal(QPoint(frame->width() / 2, 2));
  Drag(frame, border, border + QPoint(40, 30));
  // The offset of the drag is added to the old corner: 200 + 40 = 240 and 100 + 30 = 130. Frame
  // and record are checked separately because the record could lag behind the widget.
  EXPECT_EQ(frame->pos(), QPoint(240, 130));
  EXPECT_EQ(panel->Gauge(0).Left, 240);
  EXPECT_EQ(panel->Gauge(0).Top, 130);
  // The bottom-right grip sizes it.
  frame->grab();
  // The grip is looked up after the move and the repaint, and fixed as a screen position before
  // the drag, since the grip itself travels while the frame is sized.
  const QPoint grip = frame->mapToGlobal(frame->GripRects()[TFrameDrawBase::gBottomRight].center());
  Drag(frame, grip, grip + QPoint(30, 20));
  EXPECT_EQ(panel->Gauge(0).Width, 130);
  EXPECT_EQ(panel->Gauge(0).Height, 240);
  Settle();
  Shot("3-moved-sized");

  // Delete asks first; No keeps the gauge, Yes removes it after the event.
  EXPECT_EQ(main.Action(TCommand::DeleteGauge)->shortcut(), QKeySequence(Qt::Key_Delete));
  prompt_->Clear();
  // The answer has to be set before the command is triggered, as nobody is there to give it once
  // the question comes up.
  prompt_->Answer(platform::IDNO);
  main.Action(TCommand::DeleteGauge)->trigger();
  Settle();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text, "Are you sure you want to delete this gauge?");
  EXPECT_EQ(panel->GaugeCount(), 1);
  prompt_->Answer(platform::IDYES);
  main.Action(TCommand::DeleteGauge)->trigger();
  Settle();
  // The count is read only after Settle() because the removal waits until the triggering event is
  // over. From here on `bar` and `frame` must not be used.
  EXPECT_EQ(panel->GaugeCount(), 0);
  EXPECT_EQ(panel->SelectedGauge(), nullptr);

  // Clear All on an empty panel asks nothing; with gauges it asks.
  prompt_->Clear();
  main.Action(TCommand::ClearToolButton)->trigger();
  EXPECT_TRUE(prompt_->Prompts().empty());
  main.Action(TCommand::FullGaugeToolButton)->trigger();
  Drag(panel, panel->mapToGlobal(QPoint(20, 20)), panel->mapToGlobal(QPoint(220, 220)));
  main.Action(TCommand::LEDToolButton)->trigger();
  Drag(panel, panel->mapToGlobal(QPoint(400, 20)), panel->mapToGlobal(QPoint(440, 60)));
  ASSERT_EQ(panel->GaugeCount(), 2);
  EXPECT_NE(qobject_cast<RGauge*>(panel->Control(0)), nullptr);
  prompt_->Answer(platform::IDYES);
  main.Action(TCommand::ClearToolButton)->trigger();
  // Counted since the last Clear(): the command on the empty panel added nothing, and two gauges
  // together bring one question, not one each.
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Clear Gauges");
  EXPECT_EQ(panel->GaugeCount(), 0);

  // Leaving edit mode hides the tools and stops drawing.
  main.Action(TCommand::EditMode)->trigger();
  EXPECT_FALSE(main.findChild<QToolBar*>("ControlBar")->isVisible());
  EXPECT_FALSE(panel->EditMode());
  EXPECT_FALSE(panel->DrawRect());
  // The same drag that drew the round gauge above, so only the mode can be the reason that nothing
  // appears.
  Drag(panel, panel->mapToGlobal(QPoint(20, 20)), panel->mapToGlobal(QPoint(220, 220)));
  EXPECT_EQ(panel->GaugeCount(), 0);
  main.ChangeTabSheet(kGraphScreen);
}

// The two conditions are tried in turn, first outside edit mode and then inside it with nothing
// selected. A gauge is on the panel both times, so an empty panel cannot explain the silence.
TEST_F(GaugeEditingTest, DeleteOutsideEditModeOrWithoutASelectionDoesNothing) {
  TMain& main = Main();
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  gaugepanel::TMakeRunPanel* panel = Panel();
  // Added through the panel directly, because drawing with a tool needs edit mode and the first
  // Delete must come before that.
  panel->addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkDigital, 10, 10, 120, 60));
  prompt_->Clear();
  main.Action(TCommand::DeleteGauge)->trigger();
  main.Action(TCommand::EditMode)->trigger();
  main.Action(TCommand::DeleteGauge)->trigger();
  Settle();
  EXPECT_TRUE(prompt_->Prompts().empty());
  EXPECT_EQ(panel->GaugeCount(), 1);
  // A right click in edit mode selects the gauge and offers the gauge menu.
  QWidget* readout = panel->Control(0);
  Click(readout, QPoint(10, 10), Qt::RightButton);
  EXPECT_EQ(panel->SelectedGauge(), readout);
  QMenu* popup = main.MakeRun().GaugeCommands()->GaugePopupMenu();
  ASSERT_NE(popup, nullptr);
  // The menu has to open without waiting for a choice. If it ran a loop of its own, Click would
  // return only after it had closed, and this check would find it hidden.
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(popup->actions().contains(main.Action(TCommand::DeleteGauge)));
  popup->hide();
  main.Action(TCommand::EditMode)->trigger();
  main.ChangeTabSheet(kGraphScreen);
}

// Positions are expected to scale with the panel, not the window: the layout is saved at one panel
// size, the panel is cleared and shrunk, and the loaded records are compared with the saved ones
// times the ratio of the two sizes.
TEST_F(GaugeEditingTest, ASavedLayoutLoadsBackAtAnotherWindowSize) {
  TMain& main = Main();
  main.resize(1000, 700);
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  Settle();
  gaugepanel::TMakeRunPanel* panel = Panel();
  main.Action(TCommand::EditMode)->trigger();
  struct Tool {
    TCommand action;
    QPoint from, to;
  };
  // The order matters: gauge i comes from entry i, and gauge 0 is expected to be an RGauge again
  // after loading. The points are panel coordinates, mapped to the screen just before each drag.
  for (const Tool& t :
       {Tool{TCommand::FullGaugeToolButton, {20, 80}, {260, 320}},
        Tool{TCommand::HBarToolButton, {300, 80}, {600, 160}}, Tool{TCommand::TrendToolButton, {300, 200}, {700, 400}},
        Tool{TCommand::DigiToolButton, {20, 360}, {200, 430}},
        Tool{TCommand::LabelToolButton, {20, 440}, {200, 470}}}) {
    main.Action(t.action)->trigger();
    Drag(panel, panel->mapToGlobal(t.from), panel->mapToGlobal(t.to));
  }
  ASSERT_EQ(panel->GaugeCount(), 5);
  main.Action(TCommand::EditMode)->trigger();
  Settle();
  Shot("4-layout-saved");
  // Measured with edit mode off, as the later size is, so the gauge tool bar is hidden both times
  // and cannot distort the ratio.
  const QSize savedSize = panel->size();
  std::vector<QRect> saved;
  for (int i = 0; i < panel->GaugeCount(); ++i) {
    const gaugeedit::GAUGE_INFO& g = panel->Gauge(i);
    saved.push_back(QRect(g.Left, g.Top, g.Width, g.Height));
  }

  const std::string path = dir_.Path() + "/layout.tem";
  // Must be called before each command that opens a file dialog, since trigger() returns only once
  // the modal dialog has closed. accept() is invoked by name because QFileDialog declares it
  // protected.
  auto answerDialog = [&] {
    WhenModalShows([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      test::NameInFileDialog(dialog, path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
  };
  answerDialog();
  main.Action(TCommand::SaveTemplate)->trigger();
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(main.MakeRun().TemplatePath(), path);
  EXPECT_FALSE(panel->FModified);

  // Clearing changes the panel after the save, which is why the load further down first asks about
  // saving.
  prompt_->Answer(platform::IDYES);
  main.Action(TCommand::ClearToolButton)->trigger();
  EXPECT_EQ(panel->GaugeCount(), 0);

  main.resize(800, 560);
  Settle();
  const QSize now = panel->size();
  // Drops the question about clearing, so that the load's own question is the only one counted.
  prompt_->Clear();
  prompt_->Answer(platform::IDNO);  // the cleared panel is not saved
  answerDialog();
  main.Action(TCommand::LoadTemplate)->trigger();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text, "Save changes to current template?");
  ASSERT_EQ(panel->GaugeCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const gaugeedit::GAUGE_INFO& g = panel->Gauge(i);
    const QRect& r = saved[static_cast<std::size_t>(i)];
    // Multiplied before dividing, since these are whole numbers: with a panel going from 1000 to
    // 800 wide, a left of 300 gives 300 * 800 / 1000 = 240, while 800 / 1000 first would give 0.
    EXPECT_EQ(g.Left, r.left() * now.width() / savedSize.width()) << i;
    EXPECT_EQ(g.Top, r.top() * now.height() / savedSize.height()) << i;
  }
  EXPECT_NE(qobject_cast<RGauge*>(panel->Control(0)), nullptr);
  EXPECT_FALSE(panel->FModified);
  Settle();
  Shot("5-layout-loaded-smaller");
  main.ChangeTabSheet(kGraphScreen);
}

// The template that came with the program is saved in the user's
// Templates folder; the program's own file is left as it was.
TEST_F(GaugeEditingTest, TheShippedTemplateIsSavedInTheUsersFolder) {
  namespace fs = std::filesystem;
  // The file is put in place before the main window is asked for. No command here loads a
  // template, so the program has to take this one up by itself.
  fs::create_directories(ProgramDir() + "/Templates");
  fs::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem", ProgramDir() + "/Templates/Default.tem");
  const std::string shipped = ProgramDir() + "/Templates/Default.tem";
  const auto before = fs::last_write_time(shipped);
  WriteDiveConfig();
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  // canonical() resolves links and relative parts, so two spellings of the same file compare
  // equal.
  ASSERT_EQ(fs::canonical(main.MakeRun().TemplatePath()), fs::canonical(shipped));
  const std::string userFolder = platform::UserDataFolder() + "/Templates";
  QString offered, offeredName;
  WhenModalShows([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // What the dialog offers has to be read before NameInFileDialog puts another name in it.
    offered = dialog->directory().absolutePath();
    offeredName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    test::NameInFileDialog(dialog, userFolder + "/Mine.tem");
    QMetaObject::invokeMethod(dialog, "accept");
  });
  main.Action(TCommand::SaveTemplate)->trigger();
  EXPECT_EQ(offered.toStdString(), userFolder);
  EXPECT_EQ(offeredName, "Default.tem");
  EXPECT_TRUE(fs::is_regular_file(userFolder + "/Mine.tem"));
  EXPECT_EQ(fs::last_write_time(shipped), before);
  main.ChangeTabSheet(kGraphScreen);
}

TEST_F(GaugeEditingTest, TemplateOptionsAreAppliedAndWritten) {
  TMain& main = Main();
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  gaugepanel::TMakeRunPanel* panel = Panel();
  const int label = panel->addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkLabel, 10, 10, 200, 40));
  // Set inside the callback and asserted after the command. Without it, a form that never opened
  // would skip all the checks below unnoticed.
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<gaugepanel::TTemplateOptionsForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    EXPECT_TRUE(form->DefaultTitlesCheckBox->isChecked());
    EXPECT_TRUE(form->AlignLeftRadioButton->isChecked());
    EXPECT_TRUE(form->grab().save(ShotFile("template-options")));
    form->DefaultTitlesCheckBox->setChecked(false);
    form->AlignRightRadioButton->setChecked(true);
    EXPECT_TRUE(form->ApplyButton->isEnabled());
    // Starts from a copy of the form's font, so the fields not set here keep their values.
    gaugeedit::TGaugeFont font = form->Font;
    font.Name = "Arial";
    font.Size = 20;
    font.Color = 0x0000FF;
    form->SetChosenFont(font);
    form->ApplyFontCheckBox->setChecked(true);
    form->ApplyButton->click();
    // Apply is offered only while something is unapplied: off at first, on after the changes, off
    // again once they are taken over.
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    form->CancelButton->click();  // what was applied stays
  });
  prompt_->Clear();
  main.Action(TCommand::TemplateOptionsItem)->trigger();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(main.MakeRun().Connection()->GaugeDefaultTitles);
  // Right alignment is held as 2, and the same number is expected in the registry.
  EXPECT_EQ(main.MakeRun().Connection()->GaugeAlignUnits, 2);
  EXPECT_EQ(main.MakeRun().Connection()->DefaultGaugeFont.Size, 20);
  // Not connected: the units come with the connection, and the operator is told so.
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text,
            "Units will be applied to the gauges when the program connects to the Dive Electronics.");
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", false));
  // Each default passed to these reads differs from the value expected (true against false, 0
  // against 2, 0 against 20), so a value that was never written fails the check.
  EXPECT_FALSE(reg.ReadBool("GaugeDefaultTitles", true));
  EXPECT_EQ(reg.ReadInteger("GaugeAlignUnits", 0), 2);
  EXPECT_EQ(reg.ReadInteger("DefaultFontSize", 0), 20);
  // The font went onto the gauge on the panel; a label keeps black text.
  auto* l = qobject_cast<QLabel*>(panel->Control(label));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->property("FontName").toString(), "Arial");
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
