// The graph's dialogs: the gear choice for runs with several gears, the
// line style form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "UserPrompt.h"
#include "graph/model/GearCheck.h"
#include "graph/model/GphData.h"
#include "graph/screen/LineStyleForm.h"
#include "graph/screen/MBZoom.h"
#include "graph/screen/MinMaxDlg.h"
#include "graph/view/GraphColorPicker.h"
#include "graph/view/PanelButton.h"

namespace talmik7 {
namespace {

// A run with one X channel per drum, each with the given gear ratios.
std::unique_ptr<TRunData> GearRun(const std::string& name, int drums, const std::vector<float>& ratios) {
  auto run = std::make_unique<TRunData>();
  run->FileName = name;
  run->Title = "Pull " + name;
  for (int d = 0; d < drums; ++d) {
    // The run's Channels list owns the channel; XChannels below only keeps a plain pointer to it.
    TChannel* x = run->Channels[run->AddChannel(ChannelType::RPM, 0, "RPM")].get();
    x->ResetGears(static_cast<std::uint32_t>(ratios.size()));
    for (std::size_t k = 0; k < ratios.size(); ++k) x->Gears->Ratio[k] = ratios[k];
    // The last gear is the selected one, so two ratios give index 1. At least one ratio is needed,
    // as size() - 1 would wrap round for an empty list.
    x->Gears->SelectedGear = static_cast<std::uint32_t>(ratios.size() - 1);
    run->XChannels.push_back(x);
  }
  return run;
}

// The count that decides the layout is drums, not runs. Six fit one column in a form 210 wide;
// seven widen it to 400 and split as 3 in the first column and 4 in the second.
TEST(GearSelectorTest, SixDrumsStandInOneColumnSevenInTwo) {
  test::EnsureApplication();
  for (const int total : {6, 7}) {
    SCOPED_TRACE(total);
    std::vector<std::unique_ptr<TRunData>> runs;
    std::vector<TRunData*> raw;
    // One run of two drums, the rest of one.
    runs.push_back(GearRun("a.drf", 2, {1.0f, 3.5f}));
    // Counting starts at 2 because the first run already brings two drums: a total of 7 adds r2 to
    // r6, which makes six runs.
    for (int i = 2; i < total; ++i) runs.push_back(GearRun("r" + std::to_string(i) + ".drf", 1, {2.0f, 1.5f}));
    for (const auto& r : runs) raw.push_back(r.get());
    TGearSelector form;
    form.SetRuns(raw);
    // Called directly, so the groups are laid out without opening the form.
    form.FormShow();
    EXPECT_EQ(form.FTotal, total);
    EXPECT_EQ(form.width(), total == 6 ? 210 : 400);
    EXPECT_EQ(form.FPerColumn, total == 6 ? 6 : 3);
    int first = 0, second = 0;
    for (std::size_t r = 0; r < raw.size(); ++r)
      for (std::size_t d = 0; d < raw[r]->XChannels.size(); ++d) {
        const QGroupBox* g = form.Group(static_cast<int>(r), static_cast<int>(d));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->height(), 64);
        (g->x() == 10 ? first : second) += 1;
      }
    EXPECT_EQ(first, total == 6 ? 6 : 3);
    EXPECT_EQ(second, total == 6 ? 0 : 4);
    // Texts: two drums name their drum; a ratio of 1.0 reads N/A.
    EXPECT_EQ(form.Group(0, 1)->title(), "a.drf - Drum 2: Pull a.drf");
    // Run index 2 is the file r3.drf, since index 0 is a.drf and index 1 is r2.drf. With a single
    // drum the title leaves out the drum number.
    EXPECT_EQ(form.Group(2, 0)->title(), "r3.drf: Pull r3.drf");
    const auto items = form.Group(0, 0)->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Gear 1: Gear Ratio = N/A");
    // The start and the end of the text are checked apart, which leaves the decimal separator
    // between 3 and 50 open.
    EXPECT_TRUE(items[1]->text().startsWith("Gear 2: Gear Ratio = 3")) << items[1]->text().toStdString();
    EXPECT_TRUE(items[1]->text().endsWith("50"));
    EXPECT_EQ(form.ItemIndex(0, 0), 1) << "the selected gear is ticked";
    EXPECT_GT(form.height(), 3 * 72);
  }
}

TEST(GearSelectorTest, OnlyOKTakesTheChoice) {
  test::EnsureApplication();
  TGphData data;
  data.Runs.push_back(GearRun("a.drf", 1, {3.0f, 2.0f, 1.5f}));
  for (const bool ok : {false, true}) {
    TGearCheck check(nullptr, &data);
    check.SetTexts({"Choose", "G", "R", "D", "Fine"});
    // Execute blocks in its own event loop, so the answer has to be queued first. The zero timer
    // fires inside that loop, where the form is the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* form = qobject_cast<TGearSelector*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->windowTitle(), "Choose");
      EXPECT_EQ(form->OKBtn->text(), "Fine");
      // Gear 1 is not the one ticked at opening, so index 0 in the result can only come from this
      // choice.
      form->findChildren<QRadioButton*>()[0]->setChecked(true);
      if (ok)
        form->OKBtn->click();
      else
        form->reject();
    });
    EXPECT_EQ(check.Execute(), ok);
    // The run's gear 3 was ticked when the form opened; gear 1 was chosen.
    if (ok) {
      EXPECT_EQ(check.Chosen(0, 0), 0);
    }
  }
}

// The line style form filled as its owner fills it: twelve slots of two
// pens, the colours found and the defaults.
class LineStyleFormTest : public ::testing::Test, public TLineStyleApply {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    // The fixture itself is the form's apply target, so each Apply ends up in ApplyLineStyles
    // below.
    form_ = std::make_unique<TLineStyleForm>(nullptr, *this);
    // The counts and names must be in place before FillLists, which makes the run list out of
    // them: twelve slots plus "All Axes" give 13 entries.
    form_->SlotCount = 12;
    for (int i = 0; i < 12; ++i) form_->SlotNames << "None";
    form_->SlotNames[0] = "a.drf";
    form_->LineCount = 2;
    form_->FillLists();
    for (std::size_t i = 0; i < 12; ++i) {
      // Every slot and side gets its own number, so a wrong colour tells where it came from: 0x105
      // is the left pen of slot 5, 0x205 its right pen.
      form_->LeftPens[i][0] = TPen{static_cast<std::uint32_t>(0x100 + i), TPen::psDot, 1, TPen::pmCopy};
      form_->RightPens[i][0] = TPen{static_cast<std::uint32_t>(0x200 + i), TPen::psDash, 1, TPen::pmCopy};
      // Entries 24 to 35 are the left defaults and 36 to 47 the right ones. Reset All thus gives
      // slot 5 the colours 0x305 and 0x405.
      form_->Colors[24 + i] = static_cast<TColor>(0x300 + i);
      form_->Colors[36 + i] = static_cast<TColor>(0x400 + i);
    }
    // The pens were written straight into the form's arrays, so the pictures have to be redrawn
    // before a test reads their pixels.
    form_->UpdateExamples();
  }
  // Stands in for the owner: it counts the calls and gives the answer the test has set. True lets
  // the form switch Apply off, false leaves it on.
  bool ApplyLineStyles() override {
    ++applied_;
    return applyAnswer_;
  }
  // Answers the colour dialog the next colour command opens.
  void ChooseColour(QColor c) {
    // Must be called before the click that opens the dialog, because that click does not return
    // until the dialog closes. The colour is captured by value since the parameter is gone when
    // the timer fires.
    QTimer::singleShot(0, [c] {
      auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->setCurrentColor(c);
      d->accept();
    });
  }

  std::unique_ptr<TLineStyleForm> form_;
  int applied_ = 0;
  bool applyAnswer_ = true;
};

TEST_F(LineStyleFormTest, TheSwatchStripAndTheRunList) {
  TLineStyleForm& f = *form_;
  EXPECT_EQ(f.size(), QSize(425, 440));
  // Twelve swatches at a pitch of 26 pixels plus 10 make 322. The pixel positions below use the
  // same pitch.
  EXPECT_EQ(f.SwatchStrip->width(), 322);
  EXPECT_EQ(f.SwatchStrip->x(), 39);
  ASSERT_EQ(f.RunCombo->count(), 13);
  EXPECT_EQ(f.RunCombo->itemText(0), "Run 1: a.drf");
  EXPECT_EQ(f.RunCombo->itemText(2), "Run 3: None");
  EXPECT_EQ(f.RunCombo->itemText(12), "All Axes");
  EXPECT_FALSE(f.RunCombo->isEditable());
  // The swatch of slot 1 carries its left and right colours; the selection
  // frame sits around slot 0 only.
  const QImage& strip = f.SwatchStripImage;
  // Slot 1 starts 26 pixels along. The left colour is sampled at (39, 12) and the right one at
  // (48, 22); the mask drops the alpha byte, which is not part of the comparison.
  EXPECT_EQ(strip.pixel(26 + 10 + 3, 10 + 2) & 0xFFFFFF, ToQColor(0x101).rgb() & 0xFFFFFF);
  EXPECT_EQ(strip.pixel(26 + 10 + 12, 10 + 12) & 0xFFFFFF, ToQColor(0x201).rgb() & 0xFFFFFF);
  // The same spot in two neighbouring swatches: on the frame for slot 0, without one for slot 1.
  EXPECT_NE(strip.pixel(6, 6), strip.pixel(26 + 6, 6));
  f.RunCombo->setCurrentIndex(12);
  EXPECT_EQ(f.SwatchStripImage.pixel(6, 6), f.SwatchStripImage.pixel(26 * 5 + 6, 6)) << "every swatch framed";
  test::SavePng(f.grab().toImage(), "line_style_form");
}

TEST_F(LineStyleFormTest, AllAxesChangesEveryRowAndApplyFollowsRealChanges) {
  TLineStyleForm& f = *form_;
  f.RunCombo->setCurrentIndex(12);
  ChooseColour(QColor(10, 20, 30));
  f.LeftColorBtn->click();
  const auto chosen = static_cast<std::uint32_t>(FromQColor(QColor(10, 20, 30)));
  // The range includes row 12, the "All Axes" row itself, so thirteen left pens take the colour
  // while the right pens keep theirs.
  for (std::size_t r = 0; r <= 12; ++r) EXPECT_EQ(f.LeftPens[r][0].Color, chosen) << r;
  EXPECT_EQ(f.RightPens[0][0].Color, 0x200u);
  EXPECT_TRUE(f.ApplyBtn->isEnabled());
  f.ApplyBtn->click();
  EXPECT_EQ(applied_, 1);
  EXPECT_FALSE(f.ApplyBtn->isEnabled());
  // The same colour again changes nothing: Apply stays off.
  ChooseColour(QColor(10, 20, 30));
  f.LeftColorBtn->click();
  EXPECT_FALSE(f.ApplyBtn->isEnabled());

  // A style the "All Axes" row already has still reaches every slot, and
  // leaves Apply as it was.
  f.RightPens[12][0].Style = TPen::psDashDot;
  // The second argument picks the side; 1 is the right pen.
  f.StyleItemClick(TPen::psDashDot, 1);
  for (std::size_t r = 0; r < 12; ++r) EXPECT_EQ(f.RightPens[r][0].Style, TPen::psDashDot) << r;
  EXPECT_FALSE(f.ApplyBtn->isEnabled());
  // A refused apply keeps Apply on.
  f.StyleItemClick(TPen::psDot, 1);
  applyAnswer_ = false;
  f.ApplyBtn->click();
  EXPECT_TRUE(f.ApplyBtn->isEnabled());
}

TEST_F(LineStyleFormTest, ResetAllRestoresTheDefaultsButNotTheAllAxesRow) {
  TLineStyleForm& f = *form_;
  // A colour and a style that no default has, so any reset of this row would show.
  f.LeftPens[12][0] = TPen{0x999, TPen::psDot, 1, TPen::pmCopy};
  f.ResetAllBtn->click();
  EXPECT_TRUE(f.ApplyBtn->isEnabled());
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(f.LeftPens[i][0].Color, 0x300u + i);
    EXPECT_EQ(f.RightPens[i][0].Color, 0x400u + i);
    EXPECT_EQ(f.LeftPens[i][0].Style, TPen::psSolid);
    EXPECT_EQ(f.RightPens[i][0].Style, TPen::psSolid);
  }
  EXPECT_EQ(f.LeftPens[12][0].Color, 0x999u);
  EXPECT_EQ(f.LeftPens[12][0].Style, TPen::psDot);
  // Cancel leaves it not accepted.
  QTimer::singleShot(0, [&f] { f.CancelBtn->click(); });
  f.exec();
  EXPECT_FALSE(f.Accepted);
}

TEST_F(LineStyleFormTest, TheExampleWaveFollowsItsFormula) {
  const QImage img = form_->DrawExample(TPen{clRed, TPen::psSolid, 3, TPen::pmCopy});
  ASSERT_EQ(img.size(), QSize(170, 110));
  const QRgb red = ToQColor(clRed).rgb();
  // The wave starts 16 pixels in and swings about row 55, half the height. Each term is cut to a
  // whole number on its own: for i = 0 they are -5 and -19, giving row 69, while cutting the
  // difference once would give 68.
  for (const int i : {0, 40, 137}) {
    const int y = static_cast<int>(std::trunc(20 * std::sin(i / 7.0 + 16))) -
                  static_cast<int>(std::trunc(20 * std::cos(0.1 * i + 16))) + 55;
    EXPECT_EQ(img.pixel(16 + i, y), red) << i;
  }
}

TEST(MBZoomTest, FactorsAreTakenOnlyWhenTheyAreNumbers) {
  test::EnsureApplication();
  platform::ScriptedPrompt prompt;
  // The form gets the addresses of these two and writes accepted factors straight into them, so
  // the values carry over from the first form to the second.
  float x = 4, y = 2.5f;
  {
    TMBZoom form(&x, &y);
    EXPECT_EQ(form.windowTitle(), "MagBox Zoom");
    EXPECT_EQ(form.zoomXText->text(), "4.00");
    EXPECT_EQ(form.zoomYText->text(), "2.50");
    // A bad Y: the message, OK keeps the form open, X already taken.
    form.zoomXText->setText("5");
    form.zoomYText->setText("abc");
    // The message is asked during the click, so its answer has to be queued beforehand.
    prompt.Answer(platform::IDOK);
    form.zoomOK->click();
    ASSERT_EQ(prompt.Prompts().size(), 1u);
    EXPECT_EQ(prompt.Prompts()[0].text, "Must Choose a Valid Scale Value");
    EXPECT_EQ(form.result(), 0);
    // The fields are taken one after the other, not as a pair: X is already 5 although Y failed
    // and kept 2.5.
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, 2.5f);
    // Zero is a number, and being a number is the only condition, so it is accepted.
    form.zoomYText->setText("0");
    form.zoomOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(y, 0.0f);
  }
  {
    TMBZoom form(&x, &y);
    form.zoomXText->setText("x");
    prompt.Answer(platform::IDCANCEL);
    form.zoomOK->click();
    EXPECT_EQ(form.result(), QDialog::Rejected) << "Cancel in the message closes the form";
    test::SavePng(form.grab().toImage(), "magbox_zoom");
  }
}

TEST(GraphColorPickerTest, ShadesOfAColour) {
  struct Case {
    QColor in, lighter, darker;
  };
  // Lighter goes halfway to white: 100 becomes (100 + 255) / 2 = 177. Darker doubles the distance
  // from 255 and stops at 0: 200 becomes 145, 100 becomes 0. Where that would give black or the
  // colour itself, each part is halved instead.
  const Case cases[] = {
      {QColor(100, 200, 255), QColor(177, 227, 255), QColor(0, 145, 255)},
      {QColor(100, 100, 100), QColor(177, 177, 177), QColor(50, 50, 50)},  // black first, so halved
      {QColor(0, 0, 0), QColor(127, 127, 127), QColor(0, 0, 0)},
      {QColor(255, 255, 255), QColor(255, 255, 255), QColor(127, 127, 127)},  // itself first, so halved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.name().toStdString());
    EXPECT_EQ(LighterColor(FromQColor(c.in)), FromQColor(c.lighter));
    EXPECT_EQ(DarkerColor(FromQColor(c.in)), FromQColor(c.darker));
  }
}

TEST(GraphColorPickerTest, SlotsSetTheSidesAndRefuseTheOtherSidesColour) {
  test::EnsureApplication();
  TGraphColorPicker picker;
  // Slot i holds red 20 * i on the left side and green 20 * i on the right, so slot 1 matches the
  // two colours the picker opens with.
  for (int i = 0; i < 12; ++i) {
    picker.FSlotColors[0][static_cast<std::size_t>(i)] = FromQColor(QColor(20 * i, 0, 0));
    picker.FSlotColors[1][static_cast<std::size_t>(i)] = FromQColor(QColor(0, 20 * i, 0));
  }
  picker.FSlotFree[0][3] = false;  // another run's colour
  picker.Caption = "Run Colors";
  for (const bool ok : {true, false}) {
    // Set again in each round, because the round ended with OK changes them.
    picker.LeftColor = FromQColor(QColor(20, 0, 0));
    picker.RightColor = FromQColor(QColor(0, 20, 0));
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<TGraphColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Run Colors");
      EXPECT_FALSE(d->FSlotButtons[0][3]->isEnabled());
      // Slots stand 24 pixels apart, so slot 2 begins at 8 + 48.
      EXPECT_EQ(d->FSlotButtons[0][2]->geometry(), QRect(8, 8 + 48, 17, 17));
      // The right colour as left: refused with a note.
      d->SlotClick(1, 1, false);
      EXPECT_EQ(d->StatusBar1->text(), "Color already selected as Right");
      d->SlotClick(5, 0, false);
      // Slot 5 is free and gives 20 * 5 = 100 red. The shade buttons follow the new left colour at
      // once.
      EXPECT_EQ(d->Left->Color(), FromQColor(QColor(100, 0, 0)));
      EXPECT_EQ(d->LRight->Color(), LighterColor(FromQColor(QColor(100, 0, 0))));
      // The left colour's darker shade becomes the right colour.
      d->DRight->OnClick(d->DRight);
      // Doubling the distance from 255 would turn (100, 0, 0) black, so the darker shade is the
      // halved colour (50, 0, 0).
      EXPECT_EQ(d->FRightColor, DarkerColor(FromQColor(QColor(100, 0, 0))));
      test::SavePng(d->grab().toImage(), "graph_color_dialog");
      if (ok)
        d->OKBtn->click();
      else {
        d->ResetClick();
        d->CancelBtn->click();
      }
    });
    EXPECT_EQ(picker.Execute(), ok);
  }
  // After Reset and Cancel the colours are those the form opened with.
  EXPECT_EQ(picker.LeftColor, FromQColor(QColor(20, 0, 0)));
  EXPECT_EQ(picker.RightColor, FromQColor(QColor(0, 20, 0)));
}

TEST(MinMaxDlgTest, TypedWholeNumbersAreKeptUntilOK) {
  test::EnsureApplication();
  TMinMaxDlg dlg;
  dlg.FMin = 5;
  dlg.FMax = 50;
  // Cancel goes first: it must leave 5 and 50 untouched, and the second round then opens with "5"
  // again.
  for (const bool ok : {false, true}) {
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<TMinMaxDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Min/Max Values");
      EXPECT_EQ(d->MinBox->text(), "5");
      // Each edit is read as it is typed. Text that is not a whole number leaves the last good
      // value, so "12a" and an empty box both keep 12.
      d->MinBox->setText("12");
      d->MinBox->setText("12a");
      EXPECT_EQ(d->FMin, 12) << "a letter after 12 leaves 12";
      d->MinBox->setText("");
      EXPECT_EQ(d->FMin, 12);
      // The two limits are not checked against each other, so OK hands back a maximum of 3 with a
      // minimum of 12.
      d->MaxBox->setText("3");  // below the minimum, taken as typed
      test::SavePng(d->grab().toImage(), "min_max_dialog");
      (ok ? d->OKBtn : d->CancelBtn)->click();
    });
    EXPECT_EQ(dlg.Execute(), ok);
    EXPECT_EQ(dlg.FMin, ok ? 12 : 5);
    EXPECT_EQ(dlg.FMax, ok ? 3 : 50);
  }
}

}  // namespace
}  // namespace talmik7
