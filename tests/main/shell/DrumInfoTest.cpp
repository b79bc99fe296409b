// Tools > Drum Information from the main window: one group per valid dyno
// configuration record, two to a row, and a plain notice without one.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "DiveConfigWriter.h"
#include "MainTestSupport.h"
#include "shell/Druminfo.h"

namespace talmik7::shell {
namespace {

// Opens the drum information dialog twice through the main window's DrumInfoAction, first with
// three configuration files in the program folder and then with none. A handler registered before
// each trigger inspects the modal form and closes it. The local flag shown carries proof back to
// the test body that the handler met the expected form.
class DrumInfoTest : public MainRunsTest {};

TEST_F(DrumInfoTest, ThreeRecordsMakeTwoColumnsAndNoneSaysSo) {
  for (const char* name : {"data7.cfg", "data7-2.cfg", "data7-3.cfg"}) {
    DiveConfigRecord cfg = test::SampleDiveConfig();
    cfg.drumMass = 12.5f;
    cfg.serialNumber = 4711;
    cfg.model = "SIM-248 HEAVY DUTY AWD";  // a caption wider than the texts
    ASSERT_TRUE(test::WriteDiveConfigFile(ProgramDir() + "/" + name, cfg));
  }
  TMain& main = Main();
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TDrumInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    ASSERT_EQ(form->Groups.size(), 3u);
    const QRect a = form->Groups[0]->geometry(), b = form->Groups[1]->geometry(), c = form->Groups[2]->geometry();
    // A group is its text plus 20 pixels, and the other positions derive from this width. With w0
    // = 200 the first group spans 10 to 230, the second starts at 240 and the form is 2 * 230 + 17
    // = 477 wide.
    const int w0 = a.width() - 20;  // the widest text
    EXPECT_EQ(a.topLeft(), QPoint(10, 20));
    EXPECT_EQ(b.topLeft(), QPoint(w0 + 40, 20));
    EXPECT_EQ(c.topLeft(), QPoint(10, a.height() + 40));
    EXPECT_EQ(form->width(), 2 * (w0 + 30) + 17);
    // Two rows, because the third group wraps under the first; the second row adds its own height
    // plus a gap of 20.
    EXPECT_EQ(form->height(), a.height() + (a.height() + 20) + 95);
    EXPECT_TRUE(form->Groups[0]->title().startsWith("Drum: 1 Model: "));
    EXPECT_GE(a.width(), form->Groups[0]->minimumSizeHint().width()) << "the caption is not cut";
    EXPECT_EQ(form->Labels[0][0]->text(), "Serial Number:  4711");
    EXPECT_EQ(form->Labels[2][1]->text(), "Drum Mass:  12.50");
    EXPECT_EQ(form->OKButton->y(), form->height() - 60);
    EXPECT_FALSE(form->NotFoundLabel->isVisible());
    std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
    form->grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/drum-information.png");
    form->OKButton->click();
  });
  main.Action(TCommand::DrumInfoAction)->trigger();
  EXPECT_TRUE(shown);

  for (const char* name : {"data7.cfg", "data7-2.cfg", "data7-3.cfg"})
    std::filesystem::remove(ProgramDir() + "/" + name);
  // Cleared so that the first dialog's success cannot satisfy the check after the second trigger.
  shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TDrumInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_TRUE(form->Groups.empty());
    EXPECT_TRUE(form->NotFoundLabel->isVisible());
    EXPECT_EQ(form->NotFoundLabel->text(), "Data7.cfg not found");
    EXPECT_EQ(form->size(), QSize(200, 100));
    form->close();
  });
  main.Action(TCommand::DrumInfoAction)->trigger();
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace talmik7::shell
