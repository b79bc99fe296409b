// TConfigForm: the make-run screen's run configuration dialog. The operator
// chooses the folder and name of the next run in the borrowed run-file tree,
// sets the run's title, type, notes, plug firing, redline, tire speed and
// altitude, the air/fuel heater and fuel, and the run options (graph,
// defaults, speed differential, automatic start and stop). The dialog edits
// the run set-up it is given in place; the opener keeps a copy for Cancel.
//
// Field handlers run when a field loses the focus (editingFinished), and OK
// commits the field being edited first, so what was typed last is stored.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "config/RunConfigSettings.h"
#include "loadtest/LoadProfile.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QAction;
class QTabWidget;
class QTimer;
class QToolBar;
class QWidget;

namespace talmik7 {

class TMakeRun;
class TQKTreeView;
class TTreeNode;
class TUnit;
class TPanelButton;

namespace platform {
class Registry;
}
namespace loadtest {
class CycleMap;
class CycleTest;
class TCycleGraph;
}  // namespace loadtest

// What the dialog asks of the window that opens it.
class TConfigFormHost {
 public:
  virtual ~TConfigFormHost() = default;
  // Live relative humidity (percent), intake air temperature and absolute
  // pressure (internal units); false while there is no reading.
  virtual bool GetWeatherValues(double& humidity, double& temperature, double& pressure) = 0;
  // The borrowed tree's selection was handled (the opener updates its menus).
  virtual void TreeNodeChanged(TTreeNode* node) = 0;
};

class TConfigForm : public QDialog {
  Q_OBJECT

 public:
  // Numbers of the run options page's defaults.
  static constexpr std::int32_t kInitialSpeedDifferential = 29;  // ft/s, 20 mph to the unit
  static constexpr int kMaxRunsChoices = TDllData::kMaxRuns;     // as many as the graph holds
  static constexpr int kMaxRunsMissing = 5;

  // `settings`: read by the opener; the dialog stores each change through it.
  TConfigForm(TConfigFormHost& host, TRunConfigSettings& settings, QWidget* owner = nullptr);
  ~TConfigForm() override;

  // ---- inputs, set before showing (borrowed)
  TMakeRun* Run = nullptr;
  const TUnitList* Units = nullptr;
  TQKTreeView* TreeView = nullptr;
  QToolBar* TreeToolBar = nullptr;
  // In and out: the tree's folder lies below a mapped folder of that name.
  bool MappedFolder = false;
  std::string MappedName;
  // Run options, in and out.
  bool LoadControlOff = true;
  bool ControlRun = false;
  bool ApplyToGauges = true;
  ChannelId ControlChannel;
  double ControlStart = 0.0;
  double ControlStop = 0.0;
  bool CycleTesting = false;

  // ---- state
  std::string RunFolder;  // folder of the next run, with a trailing "/"
  std::int32_t SpeedDifferential = kInitialSpeedDifferential;
  int StandardTypeCount = 0;
  bool LoadControlHeld = false;
  std::vector<QRadioButton*> ChannelRadios;

  // ---- the page "Run Information"
  QTabWidget* PCConfig;
  QWidget* RunInfoTabSheet;
  QWidget* RunOptionsTabSheet;
  QWidget* AcqSysTabSheet;
  QWidget* TreeViewPanel;
  QLabel *DirLabel, *Dir, *FilenameLabel, *TitleLabel, *TypeLabel, *NotesLabel, *PlugFiresLabel, *TachRedLabel,
      *TireSpeedLabel, *AltitudeLabel, *HumidityLabel, *AirTempLabel, *AbsPressureLabel, *AirFuelLabel, *AFTypeLabel;
  QLabel *RPMLabel, *SpeedUnitsLabel, *AltitudeUnitsLabel, *TempUnitsLabel, *AbsPressUnitsLabel, *HumidUnitsLabel,
      *PlugUnitsLabel;
  QLineEdit *Filename, *Ext, *Title, *TachRedline, *TireSpeed, *Altitude, *Humid, *AirTemp, *Pressure;
  QComboBox *Plug, *Type, *AFTypeComboBox;
  QPlainTextEdit* Notes;
  QWidget* AFPanel;
  QRadioButton *AFOn, *AFOff;
  QPushButton* ButtonFuelConfig1;
  QPushButton *OKBtn, *CancelBtn;
  QTimer* UpdateTimer;

  // ---- the page "Run Options"
  QGroupBox *GraphGroupBox, *ConfigGroupBox, *ControlRunGroupBox;
  QLabel* MaxRunsLabel;
  QComboBox* MaxRunsComboBox;
  QCheckBox *GraphDataCheckBox, *HoldBaseLineCheckBox, *AutoGaugesCheckBox, *CheckBoxSpeedDiff, *LoadControlOffCheckBox,
      *ControlRunCheckBox;
  QLabel *LabelDefaultRunName, *DefaultAltitudeLabel, *LabelDefaultAltitudeUnit, *LabelDefaultRedline,
      *LabelDefaultRedlineUnit, *LabelSpeedDiff, *LabelSpeedDiffUnit, *StartValueLabel, *StopValueLabel;
  QLineEdit *DefaultNameEdit, *DefaultAltitudeEdit, *EditDefaultRedline, *EditSpeedDiff, *StartValueEdit,
      *StopValueEdit;
  QScrollArea* ChannelScrollBox;
  QWidget* ChannelRadioHost;

  // ---- the page "Expansion Systems": one row per acquisition system, the
  // maker's on the left, the other supported systems on the right
  QFrame *XiPanel1, *XiPanel2;
  QLabel *LabelQuendal, *LabelSupported;
  std::vector<QCheckBox*> SystemCheckBoxes;  // one slot per list entry, null for an empty one
  std::vector<QPushButton*> SystemButtons;
  int SystemCount = 0;
  void BuildExpansionSystems();
  // A row's settings button: the system's own settings dialog.
  void ExpansionSettingsClick(int entry);
  // OK: each system's choice for the acquisition library.
  void SaveExpansionSystems();

  // ---- the load-testing group (the test the make-run screen runs)
  QGroupBox* CycleGroupBox;
  QCheckBox* CycleCheckBox;
  QLabel* TestLabel;
  QComboBox* TestComboBox;
  QStackedWidget* CyclePageControl;
  QWidget *StepTabSheet, *SweepTabSheet, *WindDragTabSheet, *CustomTabSheet;
  QLabel *StepChannelLabel, *StepStartLabel, *CycleStepLabel, *CycleHoldLabel, *StepStartUnitLabel, *CycleStepUnitLabel,
      *CycleHoldUnitLabel;
  QComboBox* StepChannelComboBox;
  QLineEdit *StepStartEdit, *CycleStepEdit, *CycleHoldEdit;
  QLabel *SweepChannelLabel, *SweepChannelName, *SweepValueLabel, *SweepValueUnitLabel;
  QLineEdit* SweepValueEdit;
  QSlider* SweepTrackBar;
  QLabel *AreaLabel, *AreaUnitLabel, *DragLabel, *WeightLabel, *WeightUnitLabel, *BaselineLabel;
  QLineEdit *AreaEdit, *DragEdit, *WeightEdit, *BaselineEdit;
  QCheckBox* WeightCheckBox;
  QPushButton* BrowseButton;
  QLabel *ControlChannelLabel, *TargetChannelLabel;
  QComboBox *ControlChannelComboBox, *TargetChannelComboBox;
  QTableWidget* StringGrid1;
  QToolBar* CycleToolBar;
  QAction *CycleOpen, *CycleSaveAs, *CycleClear, *GridInsert, *GridDelete;
  loadtest::TCycleGraph* CycleGraph1;
  TPanelButton *XPanelButton, *YPanelButton;

  // In and out: the dialog's copy of the load test (OK hands it over).
  std::unique_ptr<loadtest::CycleTest> LoadTest;
  loadtest::CycleMap* TestMap = nullptr;    // LoadTest's map
  double DrumRadius = 1.0, DrumMass = 1.0;  // ft; the drums' mass
  bool DrumRecordValid = false;
  loadtest::TLoadProfile Profile;
  double DragWeight = loadtest::kDefaultDragWeight;  // slugs
  bool UseWeight = false;
  std::string DragBaseline;
  int PreviewLastPoint = 0;
  // The group's stored values as they were at set-up, given back on Cancel.
  TRunConfigSettings::LoadGroup SettingsSnapshot;
  bool SettingsSnapshotTaken = false;  // and the settings file could be read

  void InitLoadTesting();
  void BuildLoadProfile();
  void DrawLoadProfile();
  void SnapshotLoadTestSettings();
  void RestoreLoadTestSettings();
  void CycleCheckBoxClick();
  void TestComboBoxChange();
  void StepChannelComboBoxChange();
  void StepStartEditChange();
  void CycleStepEditChange();
  void CycleHoldEditChange();
  void SweepValueEditChange();
  void SweepTrackBarChange();
  void AreaEditChange();
  void DragEditChange();
  void WeightEditChange();
  void WeightCheckBoxClick();
  void BrowseButtonClick();
  // The unit type a channel's values are shown in (1 for time, 0 unknown).
  int ChannelUnitType(ChannelId id) const;
  // ---- the custom load-test editor
  void FillCycleGrid();
  void ControlChannelComboBoxChange();
  void TargetChannelComboBoxChange();
  void GridInsertExecute();
  void GridDeleteExecute();
  void CycleClearExecute();
  void CycleOpenExecute();
  void CycleSaveAsExecute();
  void ApplyOpenedCycle(const std::string& fileName);
  // The cycle import and export forms, shown modally for the test's map.
  void ImportCycleText(const std::string& fileName);
  void ExportCycleText(const std::string& fileName);

  // ---- frame
  void FormShow();
  // Every close (OK, Cancel, Escape, the close box): the tree goes back.
  void FormClose(int result);
  void OKBtnClick();
  void CancelBtnClick();

  // ---- run information
  void ShowRunSettings(TMakeRun& run);
  void ReadNotes(const std::string& text);
  void QKTreeView1Change(TTreeNode* node);
  void FilenameExit();
  void TitleExit();
  void NotesExit();
  void PlugExit();
  void TachRedlineExit();
  void TireSpeedExit();
  void AltitudeExit();
  void TypeChange();
  void TypeExit();
  void AFOnClick();
  void AFOffClick();
  void AFTypeComboBoxChange();
  // The fuel list from the fuel editor's list; selects the fuel of that name
  // (else the first) and gives it to the run's air/fuel channels.
  void PopulateFuelCombobox(const std::string& name);
  // "..": the fuel editor; its changes are dropped unless it closes with OK.
  void ButtonFuelConfig1Click();
  // The chosen fuel's number and ratios for the acquisition library.
  void StoreFuelSelection(int number);
  void UpdateTimerTimer();

  // ---- run options
  void ReadRunOptions();
  void WriteRunOptions();
  void LimitControlValues();
  void MaxRunsComboBoxChange();
  void AutoGaugesCheckBoxClick();
  void LoadControlOffCheckBoxClick();
  void ControlRunCheckBoxClick();
  void DefaultNameEditExit();
  void DefaultAltitudeEditExit();
  void EditDefaultRedlineExit();
  void EditSpeedDiffExit();
  void ControlChannelClick(QRadioButton* button);
  void StartValueEditExit();
  void StopValueEditExit();

  // The field that had the focus when OK was pressed ran its handler.
  bool TreeBorrowed() const { return treeBorrowed_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRunInfoPage();
  void BuildRunOptionsPage();
  void BuildExpansionPage();
  void BuildLoadTestingGroup(QWidget* page);
  void BuildCustomSheet();
  void SetLoadTestCaptions();
  // A channel's title: its name and " (unit)"; the axis buttons sized and centred.
  std::string ChannelTitle(ChannelId id, const std::string& fallback) const;
  void SetXTitle(const std::string& text);
  void SetYTitle(const std::string& text);
  // Display value of an internal one on a channel, and back.
  double ToDisplay(ChannelId id, double value) const;
  double ToInternal(ChannelId id, double value) const;
  // The number in a load-test edit; false for empty text or no valid number.
  static bool EditNumber(const QLineEdit* edit, double& value);
  void ShowBaseline();
  void ResetGrid();
  void GridSelectionChanged(int oldRow, int newRow);
  std::string CycleDialogFolder() const;
  int gridRow_ = 1;
  void SetCaptions();
  void ShowRunPath(const std::string& path);
  void SetRunPath(const std::string& path);
  void CommitFocusedField();
  void SetHint(QComboBox* box);
  // The number typed into an edit; text that is no number is refused with
  // a message (false), and the caller shows the stored value again.
  bool TypedNumber(QLineEdit* edit, double& value);
  void ShowControlValues();
  void SaveControlValues();
  void StartStopExit(bool start);
  const TUnit& UnitOf(int type) const;
  QRadioButton* CheckedChannelRadio() const;
  // Hands the tree and tool bar back; after a cancel the tree first returns
  // to the folder it showed when the dialog opened.
  void GiveBackTree(bool reopenShownFolder);
  void ClearExpansionPathTmp();
  void StopHandlers();

  TConfigFormHost& host_;
  TRunConfigSettings& settings_;
  bool shown_ = false;
  bool treeBorrowed_ = false;
  bool toolBarBorrowed_ = false;
  QWidget* treeParent_ = nullptr;
  int treeParentIndex_ = -1;
  QWidget* toolBarParent_ = nullptr;
  int toolBarParentIndex_ = -1;
  std::function<void(TQKTreeView*, TTreeNode*)> treeOnChange_;
  std::function<void(TQKTreeView*)> treeOnDblClick_;
  // Where the tree was opened when the dialog showed.
  std::string shownFolder_;
  bool shownMapped_ = false;
  std::string shownMappedName_;
};

}  // namespace talmik7
