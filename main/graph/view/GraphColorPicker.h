// Picking a run's left and right line colours from the graph's table of
// twelve colour slots (two colours each), with a lighter and a darker shade
// of each chosen colour offered for the other side. TGraphColorPicker runs
// the modal TGraphColorDialog.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "Graphinfo.h"
#include "vcl/Colors.h"

class QLabel;
class QPushButton;

namespace talmik7 {

class TPanelButton;

// The graph's colour slots, one a run.
inline constexpr int kColorSlots = TDllData::kMaxRuns;
using TSlotColors = std::array<std::array<TColor, kColorSlots>, 2>;
using TSlotFlags = std::array<std::array<bool, kColorSlots>, 2>;

// Each of red, green and blue halfway to 255.
TColor LighterColor(TColor c);
// Each of red, green and blue at 2v - 255 (at least 0); when that is black
// or the colour itself, each channel halved instead.
TColor DarkerColor(TColor c);

class TGraphColorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGraphColorDialog(QWidget* owner = nullptr);

  void FormShow();
  void SetLeftColor(TColor c);
  void SetRightColor(TColor c);
  void SlotClick(int slot, int column, bool right);
  void LeftClick();
  void RightClick();
  void ResetClick();

  QPushButton *OKBtn, *CancelBtn, *Reset;
  QLabel* StatusBar1;
  TPanelButton *Left, *Right, *DLeft, *LLeft, *DRight, *LRight;
  std::array<std::array<TPanelButton*, kColorSlots>, 2> FSlotButtons{};
  TSlotColors FSlotColors{};
  TSlotFlags FSlotFree{};
  TColor FLeftColor = clBlack, FRightColor = clBlack;
  TColor FOriginalLeft = clBlack, FOriginalRight = clBlack;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CheckShade(TPanelButton* b);
  bool InUse(TColor c) const;
  void ChooseManually(bool right);
};

class TGraphColorPicker {
 public:
  TGraphColorPicker() {
    for (auto& column : FSlotFree) column.fill(true);
  }
  // Shows the dialog modally; the colours come back whatever the outcome,
  // true only for OK.
  bool Execute(QWidget* owner = nullptr);

  TColor LeftColor = clBlack, RightColor = clBlack;
  QString Caption;
  TSlotColors FSlotColors{};
  TSlotFlags FSlotFree{};
};

}  // namespace talmik7
