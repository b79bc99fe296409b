// The breakout board's settings form, offscreen, with the simulated board.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "BreakoutFixture.h"
#include "Registry.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "breakout/FormThetaConfig.h"
#include "breakout/ThetaAcqSysType.h"

namespace talmik7::test {
namespace {

// Has to match the form's prompt letter for letter, as the test compares the whole text.
const char* const kMessage1855 = "Please correct the data in the fields marked with a '**'.";

// Starts each test with a connected simulated board and the registry key the acquisition system
// itself uses, so that the form and the tests look at the same settings. ScriptedPrompt records
// the messages, which lets a test count them and read their text.
class ThetaForm : public BreakoutFixture {
 protected:
  // Qt needs its application object before the first widget is made.
  static void SetUpTestSuite() { test::EnsureApplication(); }
  ThetaForm() {
    board = &AddBoard();
    board->Set([](auto& s) {
      // The mask 0x11 has bits 0 and 4 set; with it the form is expected to show brake 1 enabled,
      // brakes 2 to 4 not enabled, and the air brake as present.
      s.brakeCount = 2;
      s.brakeMask = 0x11;
      s.hardwareVersion = 3;
      s.firmwareVersion = 17;
    });
    EXPECT_EQ(theta.Connect(board->Path()), 0);
    key = ThetaAcqSysType(nullptr, nullptr).GetRegistryKey();
  }
  // A form over the board and the system's key, shown (which runs FormShow).
  std::unique_ptr<TFormThetaConfig> Show(ThetaInterface* withBoard) {
    // The board and key go in before show(), because FormShow runs there and the tests read the
    // filled fields straight afterwards.
    auto form = std::make_unique<TFormThetaConfig>();
    form->SetBoard(withBoard);
    form->SetRegistryKey(key);
    form->show();
    return form;
  }
  std::vector<std::string> ValueNames() {
    platform::Registry reg;
    // A key that cannot be opened gives an empty list, which the tests read as nothing saved.
    if (!reg.OpenKeyReadOnly(key)) return {};
    return reg.GetValueNames();
  }
  // Chooses a brake in the combo box as the operator does.
  static void Choose(TFormThetaConfig& form, int index) {
    // Qt's setCurrentIndex does not emit activated, which stands for a choice by the user, so the
    // signal is emitted by hand.
    form.ComboBoxSpeed->setCurrentIndex(index);
    emit form.ComboBoxSpeed->activated(index);
  }

  sim::SimBreakoutBoard* board = nullptr;
  ThetaInterface theta;
  std::string key;
  platform::ScriptedPrompt prompt;
};

TEST_F(ThetaForm, ShowsWhatTheBoardReports) {
  auto form = Show(&theta);
  EXPECT_EQ(form->LabelHWVersion->text(), "3");
  EXPECT_EQ(form->LabelSWVersion->text(), "17");
  EXPECT_EQ(form->LabelAirBrakeValue->text(), "Yes");
  EXPECT_EQ(form->LabelBrake1->text(), "1 - Enabled");
  EXPECT_EQ(form->LabelBrake2->text(), "2 - Not Enabled");
  EXPECT_EQ(form->LabelBrake3->text(), "3 - Not Enabled");
  EXPECT_EQ(form->LabelBrake4->text(), "4 - Not Enabled");
  EXPECT_EQ(form->ComboBoxSpeed->count(), 4);
  EXPECT_EQ(form->EditCoefP->text(), "-0.23864");
  EXPECT_EQ(form->EditCoefI->text(), "0");
  EXPECT_EQ(form->EditCoefD->text(), "-9");
  EXPECT_TRUE(form->CheckBoxBalance->isChecked());
  EXPECT_TRUE(form->CheckBoxGaugesTied->isChecked());
  // With speed balance on, the gauges are tied and the box is locked; SpeedBalanceTiesTheGauges
  // covers the change between the two states.
  EXPECT_FALSE(form->CheckBoxGaugesTied->isEnabled());
  EXPECT_FALSE(form->PanelAdvanced->isVisible());
  EXPECT_EQ(form->size(), QSize(328, 384));

  // Without a board the form still opens, with dashes in place of the board's values and the
  // second brake label left blank.
  auto none = Show(nullptr);
  EXPECT_EQ(none->LabelHWVersion->text(), "----");
  EXPECT_EQ(none->LabelBrake1->text(), "----");
  EXPECT_EQ(none->LabelBrake2->text(), "");
}

TEST_F(ThetaForm, TextsComeThroughTheCallback) {
  // Two ids get real texts and the others "x", so a label that keeps its English text stands out.
  ThetaAcqSysType::SetStrCallBack([](std::int32_t id) -> const char* {
    return id == 1848 ? "Drehzahlausgleich" : id == 1852 ? "Ja" : "x";
  });
  auto form = Show(&theta);
  // The callback is static and would outlive this test, so it is taken out as soon as the form has
  // its texts.
  ThetaAcqSysType::SetStrCallBack(nullptr);
  EXPECT_EQ(form->CheckBoxBalance->text(), "Drehzahlausgleich");
  EXPECT_EQ(form->LabelAirBrakeValue->text(), "Ja");
  EXPECT_EQ(form->LabelHysteresis->text(), "Hysteresis:");  // always the English text
}

TEST_F(ThetaForm, SpeedBalanceTiesTheGauges) {
  {
    // The inner scope closes the registry before the form opens. Without these values the form
    // would start with balance on, as ShowsWhatTheBoardReports expects.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("ControlType", 0);
    reg.WriteBool("GaugesTied", false);
  }
  auto form = Show(&theta);
  EXPECT_FALSE(form->CheckBoxBalance->isChecked());
  EXPECT_FALSE(form->CheckBoxGaugesTied->isChecked());
  EXPECT_TRUE(form->CheckBoxGaugesTied->isEnabled());
  form->CheckBoxBalance->click();
  EXPECT_EQ(form->ControlType(), 1);
  EXPECT_TRUE(form->CheckBoxGaugesTied->isChecked());
  EXPECT_FALSE(form->CheckBoxGaugesTied->isEnabled());
  form->CheckBoxBalance->click();
  EXPECT_EQ(form->ControlType(), 0);
  // Switching balance off unlocks the box but does not bring back the earlier untied setting.
  EXPECT_TRUE(form->CheckBoxGaugesTied->isChecked());
  EXPECT_TRUE(form->CheckBoxGaugesTied->isEnabled());
}

TEST_F(ThetaForm, LetterInAGainKeepsTheBrakeAndMarksTheField) {
  auto form = Show(&theta);
  // A number followed by a letter has to be refused as a whole, not read as 0.5.
  form->EditCoefI->setText("0.5x");
  Choose(*form, 1);
  // Choose had already moved the box to 1, so the form must have put it back to 0.
  EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 0);
  EXPECT_EQ(form->IntegralLabel->text(), "**Integral:");
  EXPECT_EQ(form->ProportionalLabel->text(), "Proportional:");
  EXPECT_EQ(form->EditCoefI->palette().color(QPalette::Base), QColor(Qt::red));
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].text, kMessage1855);
  // OK refuses too, and writes nothing.
  form->ButtonOK->click();
  EXPECT_EQ(prompt.Prompts().size(), 2u);
  EXPECT_TRUE(ValueNames().empty());
  EXPECT_TRUE(board->AdvancedWrites().empty());
  // Corrected, the brake changes and the label is plain again.
  form->EditCoefI->setText("0.5");
  Choose(*form, 1);
  EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 1);
  EXPECT_EQ(form->IntegralLabel->text(), "Integral:");
  // Index 1 of the gains is the integral one. Brake 0 keeps its 0.5 although the form now shows
  // brake 1.
  EXPECT_EQ(form->Gains(0)[1], 0.5);
}

// The four advanced fields are left untouched, so the board must get its own words back. Shown
// values and words go together by scale: 200 x 0.005 is 1, 1000 x 0.005 is 5 and 32000 x 0.0005 is
// 16.
TEST_F(ThetaForm, OkWritesSettingsGainsAndTheAdvancedValuesUnchanged) {
  auto form = Show(&theta);
  EXPECT_EQ(form->EditHysteresis->text(), "1");
  EXPECT_EQ(form->EditSlope->text(), "5");
  EXPECT_EQ(form->EditMaxSpeedDiff->text(), "5");
  EXPECT_EQ(form->EditBrakeDelay->text(), "16");
  form->EditCoefP->setText("1.25");
  Choose(*form, 2);
  form->EditCoefD->setText("-3");
  form->CheckBoxBalance->click();
  form->ButtonOK->click();
  EXPECT_EQ(form->result(), TFormThetaConfig::kResultOK);
  EXPECT_TRUE(prompt.Prompts().empty());
  EXPECT_EQ(board->AdvancedWrites(), (std::vector<std::array<std::uint16_t, 4>>{{200, 1000, 1000, 32000}}));

  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_EQ(reg.ReadInteger("ControlType"), 0);
  EXPECT_TRUE(reg.ReadBool("GaugesTied"));
  // The number in a name is 2 plus 65536 times the brake's index: 2 for the first brake, 131074
  // for index 2 and 196610 for index 3. The last was not edited and so holds the default.
  EXPECT_EQ(reg.ReadFloat("2BalanceP"), 1.25);
  EXPECT_EQ(reg.ReadFloat("131074BalanceD"), -3.0);
  EXPECT_EQ(reg.ReadFloat("196610BalanceP"), ThetaAcqSysType::kDefaultP);
  // Four brakes with three gains make 12 values, and ControlType and GaugesTied bring them to 14.
  EXPECT_EQ(reg.GetValueNames().size(), 14u);
}

TEST_F(ThetaForm, AdvancedValuesSurviveTheirShownForm) {
  // Every board value, shown scaled and read back, is the value again.
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    std::uint16_t speed = 0, delay = 0;
    ASSERT_TRUE(TFormThetaConfig::ToBoardValue(QString::number(v * 0.005, 'g', 15), 0.005, &speed)) << v;
    ASSERT_TRUE(TFormThetaConfig::ToBoardValue(QString::number(v * 0.0005, 'g', 15), 0.0005, &delay)) << v;
    ASSERT_EQ(speed, v);
    ASSERT_EQ(delay, v);
  }
  std::uint16_t out = 0;
  // 400 / 0.005 is 80000, more than the 65535 that fits.
  EXPECT_FALSE(TFormThetaConfig::ToBoardValue("400", 0.005, &out));  // beyond 16 bits
  EXPECT_FALSE(TFormThetaConfig::ToBoardValue("-1", 0.005, &out));
  EXPECT_FALSE(TFormThetaConfig::ToBoardValue("", 0.005, &out));
}

TEST_F(ThetaForm, UnreadableAdvancedConfigurationStillLetsGainsBeSaved) {
  // This error makes the form's read of the advanced values fail. The empty fields must then
  // neither block OK nor be written to the board, while the gains are saved as usual.
  board->Set([](auto& s) { s.errorFor[0x1008] = 4; });
  auto form = Show(&theta);
  EXPECT_EQ(form->EditHysteresis->text(), "");
  form->EditCoefP->setText("2");
  form->ButtonOK->click();
  EXPECT_EQ(form->result(), TFormThetaConfig::kResultOK);
  EXPECT_TRUE(prompt.Prompts().empty());
  EXPECT_TRUE(board->AdvancedWrites().empty());
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_EQ(reg.ReadFloat("2BalanceP"), 2.0);
}

TEST_F(ThetaForm, RefusedAdvancedWriteIsShownAndTheDialogCloses) {
  // Here the read works and the write fails: one message appears, but the registry values are
  // saved and the dialog still ends with OK.
  board->Set([](auto& s) { s.errorFor[0x100A] = 5; });
  auto form = Show(&theta);
  form->ButtonOK->click();
  EXPECT_EQ(form->result(), TFormThetaConfig::kResultOK);
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].text, "Error writing advanced configuration.");
  EXPECT_FALSE(ValueNames().empty());
}

TEST_F(ThetaForm, CancelWritesNothing) {
  auto form = Show(&theta);
  // One edit each to a gain, an advanced value and the balance box, so both the registry and the
  // board are checked for stray writes.
  form->EditCoefP->setText("7");
  form->EditHysteresis->setText("2");
  form->CheckBoxBalance->click();
  form->ButtonCancel->click();
  EXPECT_EQ(form->result(), TFormThetaConfig::kResultCancel);
  EXPECT_TRUE(ValueNames().empty());
  EXPECT_TRUE(board->AdvancedWrites().empty());
}

TEST_F(ThetaForm, ConfigureTakesTheControlTypeOnOk) {
  ThetaAcqSysType sys(nullptr, nullptr);
  theta.Close();  // the system opens the board for the dialog itself
  // Set up before Configure, because the dialog holds that call until it is closed. The timer
  // fires in the dialog's event loop and does the operator's clicks there.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TFormThetaConfig*>(w); form != nullptr && form->isVisible()) {
        EXPECT_EQ(form->LabelHWVersion->text(), "3");
        form->CheckBoxBalance->click();
        form->ButtonOK->click();
      }
  });
  EXPECT_EQ(sys.Configure(nullptr), 0);
  // Balance starts on, which is control type 1; the click turned it off, so 0 shows that the
  // system took over the form's choice.
  EXPECT_EQ(sys.ControlType(), 0);
  // The dialog's board was closed again.
  EXPECT_EQ(theta.Connect(board->Path()), 0);
}

TEST_F(ThetaForm, LooksRightAsAPicture) {
  auto form = Show(&theta);
  const QImage image = form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(328, 384));
  const std::string path = std::string(TALMIK7_TEST_BIN_DIR) + "/FormThetaConfig.png";
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  // No control reaches outside the dialog.
  for (QWidget* child : form->findChildren<QWidget*>())
    if (child->isVisible()) {
      // A child's position is relative to its parent, so controls nested in panels are mapped to
      // the form first. Hidden ones, such as those in the advanced panel, are not checked.
      EXPECT_TRUE(form->rect().contains(QRect(child->mapTo(form.get(), QPoint(0, 0)), child->size())));
    }
}

}  // namespace
}  // namespace talmik7::test
