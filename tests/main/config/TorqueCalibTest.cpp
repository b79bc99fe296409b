// The torque-cell calibration wizard against a scripted library: the calls it
// makes step by step, a cell that never finishes zeroing, the mass bounds and
// the live gauge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "Solmet32.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "gauges/Gauge.h"
#include "setup/TorqueCalib.h"

namespace talmik7 {
namespace {

// The tests click through the wizard's pages while a scripted library records each calibration
// call and run-state reset in one ordered list, which is then compared with the expected sequence.
// The script decides how many status queries a cell stays busy for, which mass it has stored and
// what torque it reads. A manual clock stands in for the real one, so waits between queries are
// counted rather than slept through, and scripted prompts catch the error messages. The list keeps
// growing across pages, so a test clears it before the step it wants to check.
struct Call {
  std::uint32_t op;
  double value;
  std::int32_t cell;
  bool operator==(const Call&) const = default;
};

// Lets a failed comparison print the calls as (op, value, cell) instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Call& c) {
  return o << "(" << c.op << ", " << c.value << ", " << c.cell << ")";
}

class ScriptedLibrary : public TTorqueCalibHost {
 public:
  double Calibrate(std::uint32_t op, double value, std::int32_t cell) override {
    calls.push_back({op, value, cell});
    if (op == TTorqueCalibForm::kStatus) {
      // A cell without an entry gets 0 from the map and so finishes at its first query. With 2 the
      // answers are busy, busy, done, which makes three status calls.
      int& left = busyPolls[cell];
      if (left < 0) return 1.0;  // never finishes
      if (left == 0) return 0.0;
      --left;
      return 1.0;
    }
    if (op == TTorqueCalibForm::kReadMass) return storedMass;
    return 0.0;
  }
  void ReadTorqueCell(double* torque, std::uint8_t cell) override {
    // A cell beyond the list leaves the caller's variable untouched, which is how the tests script
    // a missing reading.
    if (cell < torques.size()) *torque = torques[cell];
  }
  // Resets go into the same list as the calibration calls, so their order relative to them is
  // checked too.
  void ResetRunState() override { calls.push_back({kReset, 0.0, -1}); }

  static constexpr std::uint32_t kReset = 99;  // marks a reset among the calls
  std::vector<Call> calls;
  std::map<std::int32_t, int> busyPolls;  // status queries still busy, per cell; -1 for ever
  double storedMass = 0.0;
  std::vector<double> torques;
};

class TorqueCalibTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureApplication();
    InitSolmet32();
  }
  void SetUp() override { platform::SetClock(&clock); }
  // The clock is a member of the fixture, so it must be unhooked before the fixture is destroyed.
  void TearDown() override { platform::SetClock(nullptr); }

  // Also checks that exactly one page is showing. isHidden looks at the page's own flag, so the
  // answer does not depend on whether the form is on screen.
  QGroupBox* VisiblePage(TTorqueCalibForm& form) {
    QGroupBox* shown = nullptr;
    int count = 0;
    for (QGroupBox* g : {form.GroupBox0, form.GroupBox1, form.GroupBox2, form.GroupBox3, form.GroupBox4})
      if (!g->isHidden()) {
        shown = g;
        ++count;
      }
    EXPECT_EQ(count, 1);
    return shown;
  }

  platform::ManualClock clock;
  platform::ScriptedPrompt prompts;
  ScriptedLibrary lib;
};

TEST_F(TorqueCalibTest, TwoCellsTheSecondNeverFinishingZeroesTheFirstAndGoesBack) {
  lib.busyPolls = {{0, 2}, {1, -1}};
  TTorqueCalibForm form(nullptr, lib, 2);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Torque Cell Calibration");
  EXPECT_EQ(VisiblePage(form), form.GroupBox1);
  EXPECT_FALSE(form.ButtonPrevious->isEnabled());
  EXPECT_EQ(form.ButtonCancelFinish->text(), "Cancel");
  EXPECT_TRUE(form.TorqueComboBox->isEnabled());
  EXPECT_EQ(form.TorqueComboBox->count(), 2);

  const std::uint32_t before = clock.TickCount();
  form.ButtonNext->click();
  using F = TTorqueCalibForm;
  // The first cell runs through start, three queries, store and reset before the second is
  // started, so its zero is already kept when the second fails.
  std::vector<Call> expected = {{F::kStartZero, 0, 0}, {F::kStatus, 0, 0},    {F::kStatus, 0, 0},
                                {F::kStatus, 0, 0},    {F::kStoreZero, 0, 0}, {ScriptedLibrary::kReset, 0, -1},
                                {F::kStartZero, 0, 1}};
  for (int i = 0; i < F::kStatusPolls; ++i) expected.push_back({F::kStatus, 0, 1});
  // After the last allowed query the second cell is stopped, with no store and no reset.
  expected.push_back({F::kStopZero, 0, 1});
  EXPECT_EQ(lib.calls, expected);
  // Two waits for the first cell, one after each of the second's 50 queries.
  EXPECT_EQ(clock.TickCount() - before, (2u + F::kStatusPolls) * F::kPollMs);
  ASSERT_EQ(prompts.Prompts().size(), 1u);
  // The message counts cells from 1, so cell 1 is Module 2.
  EXPECT_EQ(prompts.Prompts()[0].text, "Module 2 - Calibration failed.");
  EXPECT_EQ(prompts.Prompts()[0].caption, "Error");
  EXPECT_EQ(form.CurrentStep(), F::kZeroPage);
  EXPECT_EQ(VisiblePage(form), form.GroupBox1);
  EXPECT_EQ(form.Cell(), 0);
}

TEST_F(TorqueCalibTest, MassPageBoundsAndSpanOfTheChosenCell) {
  using F = TTorqueCalibForm;
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"219.9", false}, {"10000", false}, {"220", true}, {"9999", true}};
  // 220 and 9999 are accepted, so both bounds are inclusive; 219.9 and 10000 lie just outside
  // them.
  for (const Case& c : cases) {
    lib = ScriptedLibrary();
    lib.storedMass = 0.0;
    TTorqueCalibForm form(nullptr, lib, 2);
    form.show();
    form.ButtonNext->click();  // zeroing, both cells finish at once
    ASSERT_EQ(form.CurrentStep(), F::kMassPage) << c.typed;
    // With a stored mass of 0 the page offers 500 instead.
    EXPECT_EQ(form.Edit1->text(), "500") << c.typed;
    EXPECT_EQ(form.ButtonCancelFinish->text(), "Finish");
    lib.calls.clear();
    form.Edit1->setText(c.typed);
    form.ButtonNext->click();
    if (!c.accepted) {
      EXPECT_EQ(form.CurrentStep(), F::kMassPage) << c.typed;
      EXPECT_EQ(form.Edit1->text(), "500") << c.typed;
      // A refused mass writes nothing: the stored mass is read again, the field returns to 500 and
      // no prompt appears.
      EXPECT_EQ(lib.calls, (std::vector<Call>{{F::kReadMass, 0, 0}})) << c.typed;
      EXPECT_TRUE(prompts.Prompts().empty());
      continue;
    }
    const double m = std::stod(c.typed);
    // The mass goes to both cells, whichever one is spanned afterwards.
    EXPECT_EQ(lib.calls, (std::vector<Call>{{F::kWriteMass, m, 0}, {F::kWriteMass, m, 1}})) << c.typed;
    ASSERT_EQ(form.CurrentStep(), F::kSpanPage);
    EXPECT_EQ(VisiblePage(form), form.GroupBox3);
    EXPECT_EQ(form.TorqueComboBox->currentIndex(), 0);
    // The second cell spanned; Previous on the complete page goes back to choose another.
    form.TorqueComboBox->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, so setting the index alone would not
    // tell the form about it.
    emit form.TorqueComboBox->activated(1);
    lib.calls.clear();
    form.ButtonNext->click();
    // Only the chosen cell is spanned, and the call carries no mass because that was written on
    // the page before.
    EXPECT_EQ(lib.calls, (std::vector<Call>{{F::kSpan, 0, 1}, {ScriptedLibrary::kReset, 0, -1}}));
    EXPECT_EQ(VisiblePage(form), form.GroupBox4);
    EXPECT_FALSE(form.ButtonNext->isEnabled());
    form.ButtonPrevious->click();
    EXPECT_EQ(form.CurrentStep(), F::kSpanPage);
    EXPECT_EQ(form.TorqueComboBox->currentIndex(), 1);
  }
}

TEST_F(TorqueCalibTest, AMassShownAnewCountsAsAnEditAndOneShownAgainDoesNot) {
  using F = TTorqueCalibForm;
  // A stored 0 shows as 500 and a stored 350.5 as itself. In both cases the first Next writes the
  // shown mass although nothing was typed.
  for (double stored : {0.0, 350.5}) {
    lib = ScriptedLibrary();
    lib.storedMass = stored;
    TTorqueCalibForm form(nullptr, lib, 1);
    form.show();
    EXPECT_FALSE(form.TorqueComboBox->isEnabled());
    form.ButtonNext->click();
    ASSERT_EQ(form.CurrentStep(), F::kMassPage);
    lib.calls.clear();
    form.ButtonNext->click();
    EXPECT_EQ(form.CurrentStep(), F::kSpanPage);
    const double shown = stored > 0.0 ? stored : 500.0;
    EXPECT_EQ(lib.calls, (std::vector<Call>{{F::kWriteMass, shown, 0}})) << stored;
    EXPECT_EQ(form.TorqueComboBox->currentText(), "1");
    // Back on the mass page with the same text: Next moves on without storing.
    lib.storedMass = shown;
    form.ButtonPrevious->click();
    lib.calls.clear();
    form.ButtonNext->click();
    EXPECT_EQ(form.CurrentStep(), F::kSpanPage);
    EXPECT_TRUE(lib.calls.empty()) << stored;
    // Finish on the span page closes with OK.
    form.ButtonCancelFinish->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // Finish on the mass page closes with Cancel; Previous there zeroes again.
  lib = ScriptedLibrary();
  TTorqueCalibForm form(nullptr, lib, 1);
  form.show();
  form.ButtonNext->click();
  lib.calls.clear();
  // The cell finishes at once, so zeroing runs through and the wizard lands on the mass page
  // again; only the recorded calls show that it ran.
  form.ButtonPrevious->click();
  EXPECT_EQ(lib.calls.front(), (Call{F::kStartZero, 0, 0}));
  EXPECT_EQ(form.CurrentStep(), F::kMassPage);
  form.ButtonCancelFinish->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // Letters in the mass: said so, and the page stays.
  TTorqueCalibForm again(nullptr, lib, 1);
  again.show();
  again.ButtonNext->click();
  prompts.Clear();
  again.Edit1->setText("abc");
  again.ButtonNext->click();
  EXPECT_EQ(again.CurrentStep(), F::kMassPage);
  ASSERT_EQ(prompts.Prompts().size(), 1u);
  EXPECT_EQ(prompts.Prompts()[0].text, "'abc' is not a valid floating point value");
}

// The gauge shows the torque's magnitude, and its maximum is recomputed at each reading: -600
// gives a maximum and a value of 600, then 100 brings the maximum back to 500.
TEST_F(TorqueCalibTest, TheGaugeFollowsTheLargerOfFiveHundredAndTheTorque) {
  TTorqueCalibForm form(nullptr, lib, 1);
  form.show();
  lib.torques = {-600.0};
  // The timer's handler is called directly, so the test need not wait for the timer to fire.
  form.TorqueTimerTimer();
  EXPECT_EQ(form.TorqueGauge->MaximumValue(), 600.0);
  EXPECT_EQ(form.TorqueGauge->DisplayValue(), 600.0);
  lib.torques = {100.0};
  form.TorqueTimerTimer();
  EXPECT_EQ(form.TorqueGauge->MaximumValue(), 500.0);
  EXPECT_EQ(form.TorqueGauge->DisplayValue(), 100.0);
  // No reading: the last one stays.
  lib.torques.clear();
  form.TorqueTimerTimer();
  EXPECT_EQ(form.TorqueGauge->DisplayValue(), 100.0);
  const std::string dir = std::string(TALMIK7_TEST_BIN_DIR) + "/shots";
  std::filesystem::create_directories(dir);
  // The picture is saved for viewing and compared with nothing.
  form.grab().save(QString::fromStdString(dir + "/torque-calibration-zero.png"));
}

}  // namespace
}  // namespace talmik7
