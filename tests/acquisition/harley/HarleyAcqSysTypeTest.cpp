// The motorcycle engine module as acquisition type 8: its channels follow
// the choice made in its settings dialog, a run saves one float block per
// logged parameter, and the dialogs watch the module and read, save and
// clear the trouble codes - against the simulated module.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "ByteIO.h"
#include "Paths.h"
#include "SimHarleyModule.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "acquisition/framework/LostDeviceRun.h"
#include "acquisition/hid/HidFixture.h"
#include "dyno/Cpu.h"
#include "harley/FormDiagCodes.h"
#include "harley/FormHarleyConfig.h"
#include "harley/HarleyScnrAcqSysType.h"

namespace talmik7 {
namespace {

using namespace harley;
using sim::SimHarleyModule;

// Saves a picture of the widget as a PNG in the test binary directory. A failed save is recorded,
// but the test goes on, so the step that called it still gets to close its dialog.
void Shot(QWidget* w, const char* name) {
  EXPECT_TRUE(w->grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/" + name + ".png")));
}

// Runs `step` on the GUI thread every 50 ms while a modal loop runs, until it
// returns true or 15 s have passed.
class Driver {
 public:
  static constexpr int kTicks = 600;  // of 50 ms: 30 s, room for a sanitizer build on a busy machine
  // The timer fires inside the modal loop that Configure runs, so the step acts on the dialogs
  // while the test body is blocked in that call. A Driver therefore has to exist before Configure
  // is called, and whatever the step captures by reference has to outlive it.
  explicit Driver(std::function<bool()> step) : step_(std::move(step)) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // After a timeout this closes one modal window per tick, since closing the top one may
      // uncover another. Once none is left the timer stops.
      if (finished_) {
        // Out of time: the windows still open are closed, so the test
        // fails instead of waiting in them for ever.
        if (QWidget* modal = QApplication::activeModalWidget())
          modal->close();
        else
          timer_.stop();
        return;
      }
      if (step_()) {
        finished_ = true;
        // A step that returns false costs one tick. The 601st such step exceeds kTicks and
        // switches the timer to closing windows.
        timer_.stop();
      } else if (++ticks_ > kTicks) {
        finished_ = true;
      }
    });
    timer_.start();
  }
  // Ticks count unfinished steps, so a step that returned true in time leaves the count at kTicks
  // or below.
  bool TimedOut() const { return ticks_ > kTicks; }

 private:
  std::function<bool()> step_;
  QTimer timer_;
  int ticks_ = 0;
  bool finished_ = false;
};

// Finds a dialog by type among the top-level windows. A null result is normal before the dialog is
// shown and after it is closed, so the steps return false on it and look again at the next tick.
template <class T>
T* Visible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<T*>(w); form != nullptr && form->isVisible()) return form;
  return nullptr;
}

class HarleyType : public test::HidFixture {
 protected:
  // The serial port named here does not exist, so the Cpu has no hardware behind it. Members are
  // built in declaration order: dir has to stay declared before cpu, whose initializer uses it.
  HarleyType() : cpu(dir.File("no-such-port")) {}
  void SetUp() override {
    test::EnsureApplication();
    // Set before the folder is asked for, so that user data goes to this test's temporary
    // directory. The folder itself has to be created because the tests write files straight into
    // it.
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    std::filesystem::create_directories(platform::UserDataFolder());
  }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
  // The backend and the test share the same module object, so a test can change its state or
  // unplug it while the scanner is using it.
  std::shared_ptr<SimHarleyModule> AddModule() {
    auto m = std::make_shared<SimHarleyModule>();
    backend.Add(m);
    return m;
  }
  // Writes the selection file, one parameter id per line. The tests do this before they create the
  // type, so that the choice is there when it is loaded.
  void Choose(const std::string& lines) { test::WriteFile(SelectionFilePath(), lines); }

  test::TempDir dir;
  Cpu cpu;
};

// With no module on the bus Connect reports 1, yet a run can still be begun, ended and saved:
// there are no blocks to write, and writing none counts as success.
TEST_F(HarleyType, WithoutAModuleThereAreNoChannels) {
  HarleyScnrAcqSysType type(&cpu);
  EXPECT_EQ(type.GetTypeCode(), 8);
  EXPECT_EQ(type.Name(), "Quendal Obrix - Delphi ECM");
  EXPECT_EQ(type.Connect(nullptr), 1);
  EXPECT_EQ(type.ChannelCount(), 0u);
  EXPECT_EQ(type.GetSaveCount(), 0);
  EXPECT_EQ(type.Update(), 0);
  type.BeginRun();
  type.EndRun();
  EXPECT_TRUE(type.SaveData());
}

TEST_F(HarleyType, TheChoiceSavedInTheDialogMakesTheChannels) {
  AddModule();
  HarleyScnrAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  EXPECT_EQ(type.ChannelCount(), 0u);  // a fresh installation logs nothing
  EXPECT_FALSE(std::filesystem::exists(SelectionFilePath()));

  bool saved = false;
  // One tick is enough here: the step checks every box, saves, takes the picture and closes the
  // dialog before it returns true.
  Driver driver([&] {
    TFormHarleyConfig* form = Visible<TFormHarleyConfig>();
    if (form == nullptr) return false;
    EXPECT_EQ(form->CheckListBox1->count(), 13);
    EXPECT_EQ(form->CheckListBox1->item(3)->text(), "Manifold Relative Pressure - MRP");
    form->XiButton3->click();
    for (int i = 0; i < form->CheckListBox1->count(); ++i)
      EXPECT_EQ(form->CheckListBox1->item(i)->checkState(), Qt::Checked);
    form->XiButton6->click();
    // The status text is read before XiButton7 ends the dialog and with it the Configure call.
    saved = form->LabelStatus->text() == "Defaults Saved";
    Shot(form, "FormHarleyConfig");
    form->XiButton7->click();
    return true;
  });
  type.Configure(nullptr);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(saved);
  // The ids are saved in table order, not in numeric order, which is why 35 stands between 2 and
  // 3.
  EXPECT_EQ(test::ReadText(SelectionFilePath()),
            "0\r\n1\r\n2\r\n35\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n");
  // The channels follow with the next reset of the run.
  type.Reset();
  ASSERT_EQ(type.ChannelCount(), 13u);
  // Live channel names start with an asterisk. The blocks written to a run file carry the same
  // names without it, as in H_AFR.
  const char* names[] = {"*H_Temp",  "*H_Volt", "*H_MAP",  "*H_MRP",  "*H_TPS %", "*H_TPS V", "*H_ADV F",
                         "*H_ADV R", "*H_IAC",  "*H_PW F", "*H_PW R", "*H_AFR",   "*H_RPM"};
  // A channel's id is 0x8800 plus its parameter id, not its position. Channel 3 holds parameter 35
  // and gets 0x8823; channel 12 holds parameter 11 and gets 0x880B.
  const std::uint32_t ids[] = {0, 1, 2, 35, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (std::uint32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(type.Channel(i)->name, names[i]);
    EXPECT_EQ(type.Channel(i)->id.Value(), 0x8800u + ids[i]);
    EXPECT_DOUBLE_EQ(type.Channel(i)->RangeMax(), HarleyScnrAcqSysType::kRangeMax);
  }
  EXPECT_EQ(type.Channel(0)->unitType, 11u);
  EXPECT_EQ(type.Channel(12)->unitType, 5u);
  // Update copies what the scanner has received so far, so it is repeated until the first answers
  // are in. Engine speed is held in thousands: 3.0 means 3000 RPM.
  ASSERT_TRUE(WaitFor([&] {
    type.Update();
    return std::abs(type.Channel(12)->value - 3.0) < 1e-6;
  }));
  EXPECT_NEAR(type.Channel(11)->value, 13.5, 1e-5);
}

TEST_F(HarleyType, ARunSavesOneBlockPerLoggedParameter) {
  AddModule();
  // The file lists 11 before 10, but the channels keep table order: channel 0 is the air/fuel
  // ratio and channel 1 the engine speed.
  Choose("11\r\n10\r\n");
  HarleyScnrAcqSysType type(&cpu);
  // No Connect call comes before this: Reset alone loads the choice and gets the module polled, as
  // the wait for a live value below shows.
  type.Reset();
  ASSERT_EQ(type.ChannelCount(), 2u);
  ASSERT_TRUE(WaitFor([&] {
    type.Update();
    return std::abs(type.Channel(1)->value - 3.0) < 1e-4;
  }));
  type.BeginRun();
  // At about 26 half gaps a second, 700 ms gives some 18 samples, well above the 8 asked for
  // below.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  type.EndRun();
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  // Begin has already put its own data into the run file. Remembering the position here lets the
  // test parse just what SaveData appends.
  const std::size_t head = cpu.RunFile().Position();
  EXPECT_EQ(type.GetSaveCount(), 2);
  ASSERT_TRUE(type.SaveData());
  const auto& bytes = cpu.RunFile().Bytes();
  const std::vector<std::uint8_t> written(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  ByteReader r(written);
  struct Block {
    const char* name;
    std::uint16_t unit;
    double low, high;
    float value;
  };
  const Block blocks[] = {{"H_AFR", 6, 10.0, 18.0, 13.5f}, {"H_RPM", 5, 0.0, 0.0, 3.0f}};
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.name);
    // Start of a block: one type byte, 92 bytes of header, then the floats. The At reads use
    // offsets from here and leave the reader where it is, so the cursor moves past the header in
    // one Skip.
    const std::size_t at = r.Pos();
    ASSERT_EQ(r.U8(), 4);
    EXPECT_EQ(r.F64At(at + 1 + 6), b.low);
    EXPECT_EQ(r.F64At(at + 1 + 14), b.high);
    EXPECT_EQ(r.U16At(at + 1 + 64), b.unit);
    EXPECT_EQ(r.U16At(at + 1 + 70), b.unit);
    // Polls every 78 ms: half gaps of 39 ms, 26 a second. A poll woken late
    // on a busy machine makes every gap longer (25 a second at 80 ms), one
    // that catches up a shorter one; half the poll gap either way.
    const double rate = r.F64At(at + 1 + 72);
    EXPECT_GE(rate, 22.0);
    EXPECT_LE(rate, 28.0);
    EXPECT_EQ(r.TextAt(at + 1 + 80, 10), b.name);
    // The sample count fills the last two header bytes, at 90 and 91, and says how many floats
    // follow.
    const std::uint16_t count = r.U16At(at + 1 + 90);
    ASSERT_GT(count, 8);
    r.Skip(92);
    std::vector<float> values(count);
    for (float& v : values) v = r.F32();
    // Infinity marks a slot without a value. The run starts with one although the channel already
    // showed a live value, so nothing from before the run is carried into it.
    EXPECT_TRUE(std::isinf(values[0]));
    std::size_t valued = 0;
    // Slots with no value are allowed between the samples, but a finite one has to equal the
    // simulated value exactly as a float.
    for (float v : values)
      if (std::isfinite(v)) {
        ++valued;
        EXPECT_FLOAT_EQ(v, b.value);
      }
    EXPECT_GT(valued, 8u);
  }
  // Nothing may follow the second block. This also proves the header size and both counts, since a
  // wrong one would leave the reader elsewhere.
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(HarleyType, AModuleUnpluggedDuringARunKeepsItsSamplesAndMarksTheRestAsNoValue) {
  auto module = AddModule();
  Choose("11\r\n10\r\n");
  HarleyScnrAcqSysType type(&cpu);
  type.Reset();
  ASSERT_EQ(type.ChannelCount(), 2u);
  // Taken before BeginRun, so that a higher count later proves an answer that came after the run
  // had begun.
  const std::uint32_t polls = type.Scanner().PollCount();
  type.BeginRun();
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_GT(test::AnsweredInRun([&] { return type.Scanner().PollCount(); }, polls, begun), 0.0)
      << "the source answered inside the run";
  module->Unplug();
  // The polling thread ends by itself once the device is lost; nobody stops it here.
  ASSERT_TRUE(WaitFor([&] { return !type.Scanner().ThreadRunning(); }));
  // The run goes on for 600 ms without a device. The same 600 is given to ExpectKeptUntilTheLoss
  // below as the length of the stretch that has no values.
  test::LiveUpdatesFor([&] { type.Update(); }, 600);
  type.EndRun();
  const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  const std::size_t head = cpu.RunFile().Position();
  EXPECT_EQ(type.GetSaveCount(), 2);
  EXPECT_TRUE(type.SaveData()) << "every block written: the run is complete";
  const auto blocks = test::ReadFloatBlocks(cpu.RunFile().Bytes(), head);
  ASSERT_EQ(blocks.size(), 2u);
  for (const auto& b : blocks) test::ExpectKeptUntilTheLoss(b, runMs, 600);
}

TEST_F(HarleyType, TheDialogWaitsForTheModuleAndOpensAgainWhenItIsPluggedIn) {
  HarleyScnrAcqSysType type(&cpu);
  int shows = 0;
  std::string missing;
  std::shared_ptr<SimHarleyModule> module;
  // The step moves through the label's texts: the error is recorded and the module added, then the
  // error has to go away, then the connected text has to appear. A direct change from error to
  // connected is accepted too, because the last test looks at the text and not at shows.
  Driver driver([&] {
    TFormHarleyConfig* form = Visible<TFormHarleyConfig>();
    if (form == nullptr) return false;
    if (shows == 0) {
      // An empty label means that no connection attempt has reported yet.
      if (form->LabelConnect->text().isEmpty()) return false;
      missing = form->LabelConnect->text().toStdString();
      shows = 1;
      module = AddModule();  // the operator plugs the module in
      return false;
    }
    if (shows == 1 && form->LabelConnect->text().startsWith("*** ")) return false;
    if (!form->LabelConnect->text().startsWith("Device Connected - ECU Communicating")) {
      shows = 2;
      return false;
    }
    form->XiButton7->click();
    return true;
  });
  type.Configure(nullptr);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(missing,
            "*** Error Connecting to Device ***\n"
            "No motorcycle interface was found on USB: plug it in, and it is connected by itself.");
  ASSERT_NE(module, nullptr);
  EXPECT_GE(module->Opens(), 1);
  EXPECT_TRUE(type.Scanner().IsConnected());
  EXPECT_TRUE(type.Scanner().ThreadRunning());  // polled from the dialog's close on
  // A pause left set when the dialog closes would keep the live values from coming.
  EXPECT_FALSE(type.Scanner().Parameters().paused.load());
}

TEST_F(HarleyType, TroubleCodesAreReadShownSavedAndCleared) {
  test::WriteFile(platform::UserDataFolder() + "/ODBII Diag Codes.txt",
                  std::string("P0112=Intake Air Temperature Sensor Low\r\nC0123=Wheel speed sensor\r\n"));
  auto module = AddModule();
  module->Set([](SimHarleyModule::State& s) {
    // Twelve identification bytes: ten characters and two zeros. The zeros do not appear in the
    // ECU ID line expected below.
    const char* id = "HD-ECM2007\0\0";
    for (std::size_t i = 0; i < 12; ++i) s.identification[i] = static_cast<std::uint8_t>(id[i]);
    // Entry 3 is the current TSSM list. The top two bits of 0xC100 give the letter U and the rest
    // the digits 0100; the description file has no such code, so it is shown as unknown.
    s.codes[3] = {0xC100};
  });
  Choose("11\r\n");
  HarleyScnrAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  platform::ScriptedPrompt prompts;
  // The answers are used in order: the first click on clear gets No, the second gets Yes.
  prompts.Answer(platform::IDNO);
  prompts.Answer(platform::IDYES);
  const std::string saveTo = dir.File("codes.txt");
  QStringList shown, afterNo, afterYes;
  // 0: codes window not read yet. 1: contents taken and save requested. 2: No answered and the
  // second clear queued. 3: codes window closed, so the settings dialog may be closed too.
  int phase = 0;
  bool diagClicked = false;
  // Describes the windows that were open when the step last had to wait. It is printed if the
  // driver times out.
  std::string stuck;
  Driver driver([&] {
    // The innermost window is looked for first. The file dialog, the codes window and the settings
    // dialog can be visible together, and just the top one accepts input.
    if (auto* files = Visible<QFileDialog>()) {
      // The name typed as the operator does: the dialog lists its folder in
      // the background and may drop a name only selected before that ends.
      auto* typed = files->findChild<QLineEdit*>("fileNameEdit");
      if (typed == nullptr) return false;
      typed->setText(QString::fromStdString(saveTo));
      QMetaObject::invokeMethod(files, "accept");
      return false;
    }
    if (auto* codes = Visible<TFormDiagCodes>()) {
      auto lines = [&] {
        QStringList l;
        for (int i = 0; i < codes->lstCodes->count(); ++i) l << codes->lstCodes->item(i)->text();
        return l;
      };
      if (phase == 0) {
        shown = lines();
        Shot(codes, "FormDiagCodes");
        phase = 1;
        // Queued and not clicked here, because the click does not return until the file dialog
        // closes. The step has to return first, or the timer could not run it again to fill in
        // that dialog. The phase is advanced beforehand so that the next tick does not save twice.
        QTimer::singleShot(0, codes->XiButton2, &QPushButton::click);  // Save: the file dialog follows
        return false;
      }
      if (phase == 1) {
        // The file's appearance is the sign that the save went through. Until then the open
        // windows are noted for the timeout message.
        if (!std::filesystem::exists(saveTo)) {
          stuck.clear();
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
              stuck += std::string(w->metaObject()->className()) + ":" + w->objectName().toStdString() + "; ";
          if (auto* m = QApplication::activeModalWidget())
            stuck += " modal=" + std::string(m->metaObject()->className());
          return false;
        }
        codes->XiButton1->click();  // answered No
        afterNo = lines();
        phase = 2;
        QTimer::singleShot(0, codes->XiButton1, &QPushButton::click);  // answered Yes
        return false;
      }
      // Clearing adds lines to the list, so a list longer than after No shows that the Yes has
      // been carried out.
      if (phase == 2 && lines().size() > afterNo.size()) {
        afterYes = lines();
        codes->XiButton3->click();
        phase = 3;
      }
      return false;
    }
    TFormHarleyConfig* form = Visible<TFormHarleyConfig>();
    if (form == nullptr) {
      stuck = "no window";
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) stuck += std::string(" ") + w->metaObject()->className();
      return false;
    }
    if (phase == 3) {
      form->XiButton7->click();
      return true;
    }
    if (phase > 0) stuck = "codes window closed, status '" + form->LabelStatus->text().toStdString() + "'";
    // One click: a second one queued while the codes are read would open
    // the codes window again after it was closed.
    if (!diagClicked && form->btnDiagCodes->isEnabled() && form->LabelStatus->text().isEmpty()) {
      diagClicked = true;
      QTimer::singleShot(0, form->btnDiagCodes, &QPushButton::click);
    }
    return false;
  });
  type.Configure(nullptr);
  EXPECT_FALSE(driver.TimedOut()) << "phase " << phase << " " << stuck;
  // A list without codes still gets its heading and its end line, as the historic TSSM one shows.
  // Historic codes are indented by two spaces and current ones by three.
  const QStringList expected = {
      "ECU ID:HD-ECM2007",
      "",
      "    Historic ECU Trouble Codes    ",
      "  P0112 - Intake Air Temperature Sensor Low",
      "           End of Codes           ",
      "",
      "    Current ECU Trouble Codes    ",
      "   C0123 - Wheel speed sensor",
      "   P0112 - Intake Air Temperature Sensor Low",
      "           End of Codes           ",
      "",
      "    Historic TSSM Trouble Codes    ",
      "           End of Codes           ",
      "",
      "    Current TSSM Trouble Codes    ",
      "   U0100 - Unknown Trouble Code",
      "           End of Codes           ",
      "",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(QString::fromStdString(test::ReadText(saveTo)), expected.join("\r\n") + "\r\n");
  EXPECT_EQ(afterNo, shown);  // No clears nothing
  // Two clicks but one clear at the module: the one answered No sent nothing.
  EXPECT_EQ(module->Cleared(), 1);
  // The result adds three lines below the old contents, which stay in place. The message is the
  // middle one of the three.
  ASSERT_EQ(afterYes.size(), shown.size() + 3);
  EXPECT_EQ(afterYes[shown.size() + 1], "*** Diagnostic Trouble Codes Cleared Successfully ***");
  ASSERT_EQ(prompts.Prompts().size(), 2u);
  EXPECT_EQ(prompts.Prompts()[0].text, "Are you sure you want to clear all DTCs?");
  EXPECT_EQ(prompts.Prompts()[0].caption, "Clear Codes");
}

TEST_F(HarleyType, AFailedReadShowsTheErrorAndNoWindow) {
  auto module = AddModule();
  Choose("11\r\n");
  HarleyScnrAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  bool clicked = false;
  bool windowShown = false;
  Driver driver([&] {
    // Looked at on every tick, so a codes window that opened for a moment between other steps
    // would very likely be noticed too.
    if (Visible<TFormDiagCodes>() != nullptr) windowShown = true;
    TFormHarleyConfig* form = Visible<TFormHarleyConfig>();
    if (form == nullptr) return false;
    if (!clicked) {
      // The button becomes enabled once the connection stands. Silencing the module any earlier
      // could disturb the connection instead of the read under test.
      if (!form->btnDiagCodes->isEnabled()) return false;
      // The engine computer stops answering trouble-code requests.
      module->Set([](SimHarleyModule::State& s) { s.ignoreRequests = 1000; });
      clicked = true;
      QTimer::singleShot(0, form->btnDiagCodes, &QPushButton::click);
      return false;
    }
    if (form->LabelStatus->text() != "Error Receiving Trouble Codes") return false;
    form->XiButton7->click();
    return true;
  });
  type.Configure(nullptr);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_FALSE(windowShown);
}

}  // namespace
}  // namespace talmik7
