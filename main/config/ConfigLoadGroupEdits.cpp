// The load-testing group's fields: each number typed is converted, kept in
// the dialog's test, stored and previewed; the load testing switch; the
// stored values kept at set-up and given back on Cancel; the profile and its
// preview.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "CryptData.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UnitRecords.h"
#include "config/ConfigForm.h"
#include "config/ConfigLoadGroup.h"
#include "graph/screen/FileOpenPreview.h"
#include "graph/view/PanelButton.h"
#include "loadtest/CycleGraph.h"
#include "loadtest/LoadCycle.h"
#include "loadtest/LoadTesting.h"
#include "loadtest/WeightTable.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/OpenDialogEx.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

using namespace loadtest;

namespace {

using namespace loadgroup;

}  // namespace

// ---------------------------------------------------------------------------
// The edits: a valid number is converted, kept, stored and previewed.

void TConfigForm::StepStartEditChange() {
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  double v = 0.0;
  if (t == nullptr || !EditNumber(StepStartEdit, v)) return;
  // The typed number is in the display unit of the Y channel; the test and the stored settings
  // keep internal units, so the conversion comes before the comparison with ProfileEnd.
  v = ToInternal(t->YChannelId, v);
  // A start above the profile's end is dropped: the last accepted start stays in force and is
  // neither stored nor previewed, while the text stays as typed.
  if (v > Profile.ProfileEnd) return;
  Profile.ProfileStart = v;
  settings_.StoreStepStart(t->YChannelId, v);
  BuildLoadProfile();
}

void TConfigForm::CycleStepEditChange() {
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  double v = 0.0;
  if (t == nullptr || !EditNumber(CycleStepEdit, v)) return;
  v = ToInternal(t->YChannelId, v);
  t->YStep = v;
  settings_.StoreStepSize(t->YChannelId, v);
  BuildLoadProfile();
}

void TConfigForm::CycleHoldEditChange() {
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  double v = 0.0;
  if (t == nullptr || !EditNumber(CycleHoldEdit, v)) return;
  // The hold is typed in the unit of the X channel, unlike the start and the step, which use the Y
  // channel.
  v = ToInternal(t->XChannelId, v);
  t->XStep = v;
  // Kept under the step channel: each channel has its own hold time.
  settings_.StoreHoldTime(t->YChannelId, v);
  BuildLoadProfile();
}

void TConfigForm::SweepValueEditChange() {
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  double typed = 0.0;
  if (t == nullptr || !EditNumber(SweepValueEdit, typed)) return;
  // The typed text is kept apart from the converted level, because the bar below works in display
  // units and the profile in internal ones.
  const double v = ToInternal(t->YChannelId, typed);
  Profile.SweepLevel = v;
  settings_.StoreSweepValue(v);
  BuildLoadProfile();
  // The bar stands at the whole part (cut toward zero); below the bar's end
  // the edit then shows it too, so a level typed below it ends whole.
  {
    // With its signals held, the bar does not report the move, so SweepTrackBarChange runs once,
    // by the call below. The clamp keeps the cast to int in range, and the slider then limits the
    // value to its own ends.
    const QSignalBlocker hold(SweepTrackBar);
    SweepTrackBar->setValue(static_cast<int>(std::clamp(std::trunc(typed), -1e9, 1e9)));
  }
  SweepTrackBarChange();
}

// Brings the edit in line with the bar. With a bar ending at 100, typing 45.7 puts the bar at 45
// and the edit becomes 45. Typing 250 puts the bar at 100 and leaves the edit at 250, so levels
// beyond the bar can still be entered.
void TConfigForm::SweepTrackBarChange() {
  const int pos = SweepTrackBar->value();
  const QString text = QString::number(pos);
  // Equal texts end the exchange between edit and bar; without this test each could keep setting
  // the other.
  if (text == SweepValueEdit->text()) return;
  if (pos < SweepTrackBar->maximum()) {
    SweepValueEdit->setText(text);
    return;
  }
  double v = 0.0;
  // At the bar's end the edit is rewritten just when it holds a number not above the maximum; a
  // larger number or unreadable text is left alone.
  if (::TryStrToFloat(S(SweepValueEdit->text()), v) && !(v > SweepTrackBar->maximum())) SweepValueEdit->setText(text);
}

void TConfigForm::AreaEditChange() {
  double v = 0.0;
  if (TestMap == nullptr || !TestMap->Table || !EditNumber(AreaEdit, v)) return;
  const TUnit& length = UnitOf(UnitType::Length);
  // An area is a length squared, so the length conversion is undone twice. With scale 0.3048 and
  // offset 0, a typed 2 becomes 2 / 0.3048 / 0.3048, about 21.53.
  v = ((v - length.offset) / length.scale - length.offset) / length.scale;
  Profile.FrontalArea = v;
  settings_.StoreFrontalArea(v);
  BuildLoadProfile();
}

void TConfigForm::DragEditChange() {
  double v = 0.0;
  if (TestMap == nullptr || !TestMap->Table || !EditNumber(DragEdit, v)) return;
  Profile.DragCoef = v;
  settings_.StoreDragCoef(v);
  BuildLoadProfile();
}

void TConfigForm::WeightEditChange() {
  double v = 0.0;
  if (TestMap == nullptr || !TestMap->Table || !EditNumber(WeightEdit, v)) return;
  // The simulated mass divides the drums' mass: no weight, no simulation.
  if (!(v > 0.0)) return;
  // From here on the weight is a mass in slugs, both in DragWeight and in the settings.
  v *= kSlugsPerPound;
  DragWeight = v;
  settings_.StoreDragWeight(v);
  // The weight is kept even while the simulation is off, but then it does not change the curve, so
  // no rebuild is needed.
  if (UseWeight) BuildLoadProfile();
}

void TConfigForm::WeightCheckBoxClick() {
  UseWeight = WeightCheckBox->isChecked();
  // This must precede the rebuild: DrawLoadProfile decides by the test's SimulateWeight, not by
  // UseWeight, whether to add the drag values.
  if (LoadTest) LoadTest->SimulateWeight = UseWeight;
  const bool on = UseWeight;
  settings_.StoreUseWeight(on);
  BuildLoadProfile();
}

void TConfigForm::BrowseButtonClick() {
  std::string chosen;
  {
    TOpenDialogEx dialog(this);
    dialog.setObjectName("BaselineOpenDialog");
    // Declared after the dialog that is its parent, the preview is destroyed first and takes
    // itself off the parent's child list, so the dialog does not delete it a second time.
    TFOpenPreviewForm preview(&dialog);
    dialog.SetPreview(&preview);
    if (!DragBaseline.empty()) dialog.setDirectory(Q(std::filesystem::path(DragBaseline).parent_path().string()));
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.FileName();
  }
  // The path stays empty on Cancel. That, or a file CheckForRunFile answers with anything but 0,
  // leaves the former baseline in place.
  if (chosen.empty() || CheckForRunFile(chosen.c_str()) != 0) return;
  DragBaseline = chosen;
  ShowBaseline();
  settings_.StoreDragBaseline(chosen);
  if (UseWeight) BuildLoadProfile();
}

// ---------------------------------------------------------------------------
// The load testing switch.

void TConfigForm::CycleCheckBoxClick() {
  if (CycleCheckBox->isChecked()) {
    CycleTesting = true;
    if (LoadControlOff) {
      // Held: the run's start does not switch load control off while testing.
      LoadControlHeld = true;
      // The click handler is tied to the box's clicked signal, which setChecked does not send.
      // LoadControlOff therefore stays true while the box shows it unticked.
      LoadControlOffCheckBox->setChecked(false);
    } else {
      // The box is already off here, so a hold can come just from the stored flag; with none
      // stored there is nothing to give back later.
      LoadControlHeld = settings_.cycleLoadOff.value_or(false);
    }
    LoadControlOffCheckBox->setEnabled(false);
  } else {
    CycleTesting = false;
    if (LoadControlHeld) {
      // Cleared before the handler runs, because a held LoadControlOffCheckBoxClick would only
      // reset the box and return. The handler is called by hand since setChecked sends no clicked
      // signal.
      LoadControlHeld = false;
      LoadControlOffCheckBox->setChecked(true);
      LoadControlOffCheckBoxClick();
      settings_.StoreCycleLoadOff(false);
    }
    LoadControlOffCheckBox->setEnabled(true);
  }
}

// ---------------------------------------------------------------------------
// Snapshot and Cancel.

void TConfigForm::SnapshotLoadTestSettings() {
  SettingsSnapshot = settings_.LoadGroupValues();
  // Records whether the settings were readable when the values were copied.
  SettingsSnapshotTaken = settings_.Readable();
}

// The edit handlers store each accepted number at once, so Cancel has to write the old values
// back; closing the dialog alone would not undo them.
void TConfigForm::RestoreLoadTestSettings() { settings_.StoreLoadGroup(SettingsSnapshot); }

// ---------------------------------------------------------------------------
// Profile and preview.

void TConfigForm::BuildLoadProfile() {
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  if (t == nullptr) {
    // Drawing without a table clears the graph, so no curve of an earlier test stays on screen.
    DrawLoadProfile();
    return;
  }
  PreviewLastPoint = 0;
  if (t->TestKind == kCustomTest) {
    Profile.CustomPoints.clear();
    // Points are taken in grid order from row 1 on. A row with either cell empty is skipped, while
    // text that is no number counts as 0.
    for (int row = 1; row < StringGrid1->rowCount(); ++row) {
      const QTableWidgetItem* xi = StringGrid1->item(row, 0);
      const QTableWidgetItem* yi = StringGrid1->item(row, 1);
      if (xi == nullptr || yi == nullptr || xi->text().isEmpty() || yi->text().isEmpty()) continue;
      double x = 0.0, y = 0.0;
      if (!::TryStrToFloat(S(xi->text()), x)) x = 0.0;
      if (!::TryStrToFloat(S(yi->text()), y)) y = 0.0;
      Profile.CustomPoints.emplace_back(ToInternal(t->XChannelId, x), ToInternal(t->YChannelId, y));
    }
  } else if (t->TestKind == kWindDragTest) {
    // The weight table is made anew from the current baseline and weight before drawing, since
    // DrawLoadProfile reads its drag values.
    if (LoadTest) BuildWeightTable(*LoadTest, DragBaseline, DrumMass, DragWeight, DrumRadius);
    Profile.AirDensity = AirDensity(Run);
    Profile.DrumRadius = DrumRadius;
  }
  // The namespace is needed: the plain name would find this member function instead. The result is
  // the index of the last point to preview.
  PreviewLastPoint = loadtest::BuildLoadProfile(*t, Profile);
  DrawLoadProfile();
}

void TConfigForm::DrawLoadProfile() {
  // One sample per pixel between the borders; the minimum of 1 keeps the division by w below valid
  // before the graph has a size.
  const int w = std::max(1, CycleGraph1->width() - 2 * CycleGraph1->Border);
  CycleGraph1->ClearData();
  const CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  if (t == nullptr || t->Count() == 0) {
    CycleGraph1->update();
    return;
  }
  if (PreviewLastPoint >= t->Count()) PreviewLastPoint = t->Count() - 1;
  const double x0 = t->Point(0).x, x1 = t->Point(PreviewLastPoint).x;
  const bool weight = t->TestKind == kWindDragTest && LoadTest && LoadTest->SimulateWeight;
  std::vector<double> xs(static_cast<std::size_t>(w) + 2), ys(xs.size());
  // Sample w falls on x1 and one more lies a step beyond. With w = 200 and x from 0 to 100, the
  // step is 0.5, sample 200 is at 100 and sample 201 at 100.5.
  for (int i = 0; i <= w + 1; ++i) {
    const double x = x0 + ((x1 - x0) / w) * i;
    double y = t->GetValue(x);
    if (weight) y += LoadTest->GetDragValue(x);
    // Limits are applied in internal units, after the drag is added and before conversion for
    // display. A NaN is drawn as 0.
    if (std::isnan(y) || y < 0.0) y = 0.0;
    if (y > Profile.ProfileMaxY) y = Profile.ProfileMaxY;
    xs[static_cast<std::size_t>(i)] = ToDisplay(t->XChannelId, x);
    ys[static_cast<std::size_t>(i)] = ToDisplay(t->YChannelId, y);
  }
  CycleGraph1->AddData(xs.data(), ys.data(), w + 2, kProfileColor, 1, false);
  CycleGraph1->SetScale(true);
}

}  // namespace talmik7
