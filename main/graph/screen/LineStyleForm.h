// The "Line Style Picker": the colour and pen style of the left-axis and
// right-axis lines of each of the graph's twelve colour slots, or of all of
// them at once. The form edits pens of its own; its owner fills them from the
// graph before showing it and takes them over on Apply or OK.
#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>
#include <vector>

#include "Graphinfo.h"
#include "vcl/Colors.h"

class QColorDialog;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace talmik7 {

// What the form's Apply button asks of its owner; true when the owner took
// the pens.
class TLineStyleApply {
 public:
  virtual ~TLineStyleApply() = default;
  virtual bool ApplyLineStyles() = 0;
};

class TLineStyleForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kStyles = 5;
  static constexpr int kExampleWidth = 170, kExampleHeight = 110;

  TLineStyleForm(QWidget* owner, TLineStyleApply& apply);

  // Call once SlotCount, LineCount and SlotNames are set.
  void FillLists();
  void UpdateExamples();
  QImage DrawExample(const TPen& pen);
  QImage DrawSwatch(const std::array<TColor, 6>& colours);
  void DrawSwatchStrip();

  // The pen the commands work on for a side (0 left, 1 right).
  TPen& SelectedPen(int side);
  // The selected slot; SlotCount for "All Axes".
  int SelectedSlot() const;

  void OKBtnClick();
  void CancelBtnClick();
  void ApplyBtnClick();
  void ColorBtnClick(int side);
  void StyleBtnClick(int side);
  void StyleItemClick(int style, int side);
  void ResetAllBtnClick();

  QPushButton *OKBtn, *CancelBtn, *ApplyBtn, *ResetAllBtn;
  QGroupBox *RunInfoGroup, *StyleSelectionGroup;
  QLabel *RunNameLbl, *GraphedLeftLbl, *GraphedRightLbl, *LeftPicLbl, *RightPicLbl;
  QComboBox *RunCombo, *GraphedLeftCombo, *GraphedRightCombo;
  QLabel *LeftExampleImage, *RightExampleImage;
  QPushButton *LeftColorBtn, *LeftStyleBtn, *RightColorBtn, *RightStyleBtn;
  QColorDialog* LineColorDialog;
  QMenu* StyleMenu = nullptr;
  QLabel* SwatchStrip = nullptr;
  QImage SwatchStripImage;

  // 0..11 the slots' left colours as found, 12..23 their right colours,
  // 24..35 and 36..47 the default left and right colours.
  std::array<TColor, 48> Colors{};
  // SlotCount + 1 rows (the last for "All Axes") of LineCount / 2 pens; a
  // pen's colour is a real colour.
  std::vector<std::vector<TPen>> LeftPens, RightPens;
  QStringList LeftNames, RightNames, SlotNames;
  int LineCount = 0;
  int SlotCount = 0;
  bool Accepted = false;

 private:
  void LocalizeCaptions();
  void BuildStyleMenu();
  void FillCombos();
  void CreatePens();
  int PenIndex(int side) const;
  TLineStyleApply& apply_;
  int styleSide_ = 0;
};

}  // namespace talmik7
