// The "Graph Options" dialog: every setting of the run graph in one place,
// on four pages (General, Customize, Manual Scale Values, Axis Selections).
// The dialog never touches the graph: OK, Apply and Restore collect the
// controls into `Values` and ask the owner to apply them.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "graph/screen/GraphOptionValues.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace talmik7 {

class TGraphOptions;

// What OK, Apply and Restore ask of the dialog's owner; true when the graph took the values.
class TGraphOptionsApply {
 public:
  virtual ~TGraphOptionsApply() = default;
  virtual bool ApplyGraphOptions(TGraphOptions& dialog) = 0;
};

// The font chooser of the Customize page: a family that exists on this
// machine, a size in points limited to the row's range, bold and italic.
class TGraphFontPicker : public QDialog {
  Q_OBJECT

 public:
  explicit TGraphFontPicker(QWidget* owner);
  // Runs the chooser on `font` with sizes from `minPt` to `maxPt`; true and
  // `font` changed when the user confirms.
  bool Execute(TGraphFont& font, int minPt, int maxPt);

  QFontComboBox* Family = nullptr;
  QSpinBox* Size = nullptr;
  QCheckBox *Bold = nullptr, *Italic = nullptr;
};

class TGraphOptions : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kAxes = 7;
  static constexpr int kFontRows = 7;
  static constexpr int kChannelItems = 8;
  static constexpr int kClientWidth = 500, kClientHeight = 480;
  // The data margin accepted, in percent.
  static constexpr int kMaxBuffer = 90;

  TGraphOptions(QWidget* owner, TGraphOptionsApply& apply);

  // The settings the dialog shows and hands back. GraphCount is 1..3 while
  // the dialog is shown and the combo's item index 0..2 after CollectSettings.
  TGraphOptionValues Values;
  // The channels now on the axes, which "Load Graphed Channels" takes.
  std::array<ChannelId, kAxes> GraphedAxisIds{};

  // Appends the short names of the correction factors and selects one.
  bool BuildCFDropDown(const std::vector<std::int32_t>& factorIds, int selected);
  void LoadControls();
  // Reads the controls into Values; false after a message naming the fault.
  bool CollectSettings();
  void UpdateScaleEdits();

  // The size range the font chooser offers for a row of range a..b when the
  // font is now s points: a range that slides to hold a size just outside it.
  static std::pair<int, int> FontSizeRange(int a, int b, int s);

  // ---- handlers ----
  void changesMade();
  void GraphDialogOKClick();
  void GraphDialogApplyClick();
  void graphDialogRestoreClick();
  void AxisSelection(int axis);
  void SelectChannel(ChannelId channelId);
  void LoadCurrentBtnClick();
  void FontBtnClick(int row);

  // ---- controls ----
  QTabWidget* PageControl1 = nullptr;
  QPushButton *GraphDialogOK = nullptr, *GraphDialogCancel = nullptr, *GraphDialogApply = nullptr;
  // General page.
  QPushButton* graphDialogRestore = nullptr;
  QCheckBox *vertCursorChk = nullptr, *displayCrsrTitleChk = nullptr, *displayCrsrTypeChk = nullptr,
            *magBoxChk = nullptr, *qMoveChk = nullptr, *GraphToolbarVisibleChk = nullptr,
            *TreeViewVisibleCheck = nullptr, *CheckBoxAFRBaseline = nullptr;
  QLineEdit* EditAFRBaseline = nullptr;
  QGroupBox* mouseModeGroup = nullptr;
  QButtonGroup* mouseModeButtons = nullptr;
  QCheckBox *dispCoordChk = nullptr, *autoScaleChk = nullptr, *negValuesChk = nullptr, *forceScaleChk = nullptr,
            *snapToScaleChk = nullptr;
  QComboBox *numGraphsCombo = nullptr, *smoothingCombo = nullptr, *CFCombo = nullptr;
  QLineEdit* GraphBufferEdit = nullptr;
  // Customize page: the title texts, the label choice, and one sample and
  // font button per row (main title, top title, bottom title, axis labels,
  // axis buttons, cursor, graph label).
  QLineEdit *topTitleEdit = nullptr, *botTitleEdit = nullptr;
  QComboBox* labelCombo = nullptr;
  std::array<QWidget*, kFontRows> FontSamples{};
  std::array<QPushButton*, kFontRows> FontButtons{};
  TGraphFontPicker* FontDialog1 = nullptr;
  // Manual Scale Values page: the edits in pair order (X min, X max, Y1 min, ...).
  QCheckBox* manScaleChk = nullptr;
  std::array<QLineEdit*, 2 * kAxes> ScaleEdits{};
  // Axis Selections page: the button of each axis, X first.
  std::array<QPushButton*, kAxes> AxisButtons{};
  std::array<ChannelId, kAxes> AxisTags{};
  QMenu* ChannelMenu = nullptr;
  std::array<QAction*, kChannelItems> ChannelItems{};
  QCheckBox *SaveDefaultAxesChk = nullptr, *ApplyDefaultAxesChk = nullptr;
  QPushButton* LoadCurrentBtn = nullptr;

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildCustomizePage();
  QWidget* BuildScalePage();
  QWidget* BuildAxisPage();
  void BuildChannelMenu();
  void SetAxisButton(int axis, ChannelId channelId);
  bool ReadManualScales();
  void ShowError(int id, const char* english);

  TGraphOptionsApply& apply_;
  int menuAxis_ = -1;  // the axis whose button opened the channel menu
};

}  // namespace talmik7
