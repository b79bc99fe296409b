// The run options page's load-testing group: the kind of test (Step, Sweep,
// Custom, Wind Drag) and its numbers, the weight simulation from a baseline
// run, and the preview of the brake's target. Every change goes at once into
// the dialog's copy of the test and into the stored settings; Cancel puts the
// stored settings back as they were when the dialog opened.
#include "config/ConfigLoadGroup.h"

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
#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "config/ConfigForm.h"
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

// Sheets of the kinds, in the order of the page control.
enum Sheet { kStepSheet = 0, kSweepSheet = 1, kWindDragSheet = 2, kCustomSheet = 3 };

// The dyno's configuration record: where the simulated dyno writes it, else beside the program.
std::string DrumRecordPath() {
  // The user's folder is tried before the shipped one, so a record written there wins. With the
  // error_code form of exists, a folder that cannot be read counts as not found instead of
  // throwing.
  for (const std::string& folder : {platform::UserDataFolder(), platform::ShippedDataFolder()}) {
    const std::string path = folder + "/" + DiveConfigFileName(1);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
  }
  // Neither folder has the file. A path is returned all the same, and InitLoadTesting learns from
  // the result of ReadDrumRecord whether there is a usable record.
  return platform::ShippedFile(DiveConfigFileName(1));
}

QLabel* NewGroupLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}
// The text is only a starting value. It is set before a handler is connected, and choosing a test
// in TestComboBoxChange writes the default or stored number over it.
QLineEdit* NewEdit(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromLatin1(text), parent);
  e->setObjectName(name);
  e->setMaximumWidth(80);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building the group.

void TConfigForm::BuildLoadTestingGroup(QWidget* p) {
  // This only creates and connects the widgets. Their texts come from SetLoadTestCaptions and
  // their values from InitLoadTesting, so both have to run after it.
  CycleGroupBox = new QGroupBox(p);
  CycleGroupBox->setObjectName("CycleGroupBox");
  auto* group = new QVBoxLayout(CycleGroupBox);
  CycleCheckBox = new QCheckBox(CycleGroupBox);
  CycleCheckBox->setObjectName("CycleCheckBox");
  group->addWidget(CycleCheckBox);
  auto* testRow = new QHBoxLayout();
  TestLabel = NewGroupLabel(CycleGroupBox, "TestLabel");
  TestComboBox = new QComboBox(CycleGroupBox);
  TestComboBox->setObjectName("TestComboBox");
  testRow->addWidget(TestLabel);
  testRow->addWidget(TestComboBox, 1);
  group->addLayout(testRow);

  CyclePageControl = new QStackedWidget(CycleGroupBox);
  CyclePageControl->setObjectName("CyclePageControl");
  group->addWidget(CyclePageControl);

  // The sheets are created without a parent; the page control takes ownership of each one when it
  // is added further down.
  StepTabSheet = new QWidget();
  StepTabSheet->setObjectName("StepTabSheet");
  {
    auto* g = new QGridLayout(StepTabSheet);
    StepChannelLabel = NewGroupLabel(StepTabSheet, "StepChannelLabel");
    StepChannelComboBox = new QComboBox(StepTabSheet);
    StepChannelComboBox->setObjectName("StepChannelComboBox");
    StepStartLabel = NewGroupLabel(StepTabSheet, "StepStartLabel");
    StepStartEdit = NewEdit(StepTabSheet, "StepStartEdit", "3");
    StepStartUnitLabel = NewGroupLabel(StepTabSheet, "StepStartUnitLabel");
    CycleStepLabel = NewGroupLabel(StepTabSheet, "CycleStepLabel");
    CycleStepEdit = NewEdit(StepTabSheet, "CycleStepEdit", "0.5");
    CycleStepUnitLabel = NewGroupLabel(StepTabSheet, "CycleStepUnitLabel");
    CycleHoldLabel = NewGroupLabel(StepTabSheet, "CycleHoldLabel");
    CycleHoldEdit = NewEdit(StepTabSheet, "CycleHoldEdit", "5");
    CycleHoldUnitLabel = NewGroupLabel(StepTabSheet, "CycleHoldUnitLabel");
    g->addWidget(StepChannelLabel, 0, 0);
    g->addWidget(StepChannelComboBox, 0, 1, 1, 2);
    g->addWidget(StepStartLabel, 1, 0);
    g->addWidget(StepStartEdit, 1, 1);
    g->addWidget(StepStartUnitLabel, 1, 2);
    g->addWidget(CycleStepLabel, 2, 0);
    g->addWidget(CycleStepEdit, 2, 1);
    g->addWidget(CycleStepUnitLabel, 2, 2);
    g->addWidget(CycleHoldLabel, 3, 0);
    g->addWidget(CycleHoldEdit, 3, 1);
    g->addWidget(CycleHoldUnitLabel, 3, 2);
    g->setRowStretch(4, 1);
  }
  SweepTabSheet = new QWidget();
  SweepTabSheet->setObjectName("SweepTabSheet");
  {
    auto* g = new QGridLayout(SweepTabSheet);
    SweepChannelLabel = NewGroupLabel(SweepTabSheet, "SweepChannelLabel");
    SweepChannelName = NewGroupLabel(SweepTabSheet, "SweepChannelName");
    SweepValueLabel = NewGroupLabel(SweepTabSheet, "SweepValueLabel");
    SweepValueEdit = NewEdit(SweepTabSheet, "SweepValueEdit", "0");
    SweepValueUnitLabel = NewGroupLabel(SweepTabSheet, "SweepValueUnitLabel");
    SweepTrackBar = new QSlider(Qt::Horizontal, SweepTabSheet);
    SweepTrackBar->setObjectName("SweepTrackBar");
    SweepTrackBar->setRange(0, kSweepBarMax);
    g->addWidget(SweepChannelLabel, 0, 0);
    g->addWidget(SweepChannelName, 0, 1, 1, 2);
    g->addWidget(SweepValueLabel, 1, 0);
    g->addWidget(SweepValueEdit, 1, 1);
    g->addWidget(SweepValueUnitLabel, 1, 2);
    g->addWidget(SweepTrackBar, 2, 0, 1, 3);
    g->setRowStretch(3, 1);
  }
  WindDragTabSheet = new QWidget();
  WindDragTabSheet->setObjectName("WindDragTabSheet");
  {
    auto* g = new QGridLayout(WindDragTabSheet);
    AreaLabel = NewGroupLabel(WindDragTabSheet, "AreaLabel");
    AreaEdit = NewEdit(WindDragTabSheet, "AreaEdit", "2");
    AreaUnitLabel = NewGroupLabel(WindDragTabSheet, "AreaUnitLabel");
    DragLabel = NewGroupLabel(WindDragTabSheet, "DragLabel");
    DragEdit = NewEdit(WindDragTabSheet, "DragEdit", "0.5");
    WeightCheckBox = new QCheckBox(WindDragTabSheet);
    WeightCheckBox->setObjectName("WeightCheckBox");
    WeightLabel = NewGroupLabel(WindDragTabSheet, "WeightLabel");
    WeightEdit = NewEdit(WindDragTabSheet, "WeightEdit", "2");
    WeightUnitLabel = NewGroupLabel(WindDragTabSheet, "WeightUnitLabel");
    BaselineLabel = NewGroupLabel(WindDragTabSheet, "BaselineLabel");
    BaselineEdit = new QLineEdit(WindDragTabSheet);
    BaselineEdit->setObjectName("BaselineEdit");
    // Read-only because ShowBaseline puts a shortened path here. The full path is kept in
    // DragBaseline, and this text must not be read back as a file name.
    BaselineEdit->setReadOnly(true);
    BrowseButton = new QPushButton(WindDragTabSheet);
    BrowseButton->setObjectName("BrowseButton");
    g->addWidget(AreaLabel, 0, 0);
    g->addWidget(AreaEdit, 0, 1);
    g->addWidget(AreaUnitLabel, 0, 2);
    g->addWidget(DragLabel, 1, 0);
    g->addWidget(DragEdit, 1, 1);
    g->addWidget(WeightCheckBox, 2, 0, 1, 3);
    g->addWidget(WeightLabel, 3, 0);
    g->addWidget(WeightEdit, 3, 1);
    g->addWidget(WeightUnitLabel, 3, 2);
    g->addWidget(BaselineLabel, 4, 0);
    g->addWidget(BaselineEdit, 4, 1);
    g->addWidget(BrowseButton, 4, 2);
    g->setRowStretch(5, 1);
  }
  CustomTabSheet = new QWidget();
  CustomTabSheet->setObjectName("CustomTabSheet");
  BuildCustomSheet();
  // The order must match the Sheet enum, whose values are passed to setCurrentIndex. It differs
  // from the test list, where Custom comes before Wind Drag, so an index of TestComboBox cannot be
  // used as a sheet index.
  CyclePageControl->addWidget(StepTabSheet);
  CyclePageControl->addWidget(SweepTabSheet);
  CyclePageControl->addWidget(WindDragTabSheet);
  CyclePageControl->addWidget(CustomTabSheet);

  // The preview: the graph with its axis title buttons, Y at the left.
  auto* graphArea = new QGridLayout();
  YPanelButton = new TPanelButton(CycleGroupBox);
  YPanelButton->setObjectName("YPanelButton");
  YPanelButton->SetOrientation(900);
  XPanelButton = new TPanelButton(CycleGroupBox);
  XPanelButton->setObjectName("XPanelButton");
  CycleGraph1 = new TCycleGraph(CycleGroupBox);
  CycleGraph1->setObjectName("CycleGraph1");
  CycleGraph1->Border = 40;
  CycleGraph1->Radius = 10;
  CycleGraph1->BackgroundColor = palette().color(QPalette::Button);
  CycleGraph1->MarkerRange = 4;
  CycleGraph1->setMinimumSize(280, 220);
  graphArea->addWidget(YPanelButton, 0, 0, Qt::AlignCenter);
  graphArea->addWidget(CycleGraph1, 0, 1);
  graphArea->addWidget(XPanelButton, 1, 1, Qt::AlignHCenter);
  graphArea->setColumnStretch(1, 1);
  group->addLayout(graphArea, 1);

  // Connected last, so the starting texts above run no handler. The signals differ later on:
  // activated is sent only for a choice by the operator, while toggled, textChanged and
  // valueChanged also fire when code changes the widget. Code that sets a combo box therefore
  // calls its handler itself.
  connect(CycleCheckBox, &QCheckBox::toggled, this, [this] { CycleCheckBoxClick(); });
  connect(TestComboBox, &QComboBox::activated, this, [this] { TestComboBoxChange(); });
  connect(StepChannelComboBox, &QComboBox::activated, this, [this] { StepChannelComboBoxChange(); });
  connect(StepStartEdit, &QLineEdit::textChanged, this, [this] { StepStartEditChange(); });
  connect(CycleStepEdit, &QLineEdit::textChanged, this, [this] { CycleStepEditChange(); });
  connect(CycleHoldEdit, &QLineEdit::textChanged, this, [this] { CycleHoldEditChange(); });
  connect(SweepValueEdit, &QLineEdit::textChanged, this, [this] { SweepValueEditChange(); });
  connect(SweepTrackBar, &QSlider::valueChanged, this, [this] { SweepTrackBarChange(); });
  connect(AreaEdit, &QLineEdit::textChanged, this, [this] { AreaEditChange(); });
  connect(DragEdit, &QLineEdit::textChanged, this, [this] { DragEditChange(); });
  connect(WeightEdit, &QLineEdit::textChanged, this, [this] { WeightEditChange(); });
  connect(WeightCheckBox, &QCheckBox::toggled, this, [this] { WeightCheckBoxClick(); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
}

void TConfigForm::SetLoadTestCaptions() {
  TestLabel->setText(Q(StrId(1550, "Load Test:")));
  StepChannelLabel->setText(Q(StrId(1607, "Step Channel:")));
  StepStartLabel->setText(Q(StrId(1552, "Start Value:")));
  CycleStepLabel->setText(Q(StrId(1555, "Step Size:")));
  CycleHoldLabel->setText(Q(StrId(1554, "Hold:")));
  SweepChannelLabel->setText(Q(StrId(1608, "Sweep Channel:")));
  SweepValueLabel->setText(Q(StrId(1609, "Sweep Value:")));
  AreaLabel->setText(Q(StrId(1602, "Frontal Area:")));
  DragLabel->setText(Q(StrId(1603, "Drag Coefficient:")));
  WeightCheckBox->setText(Q(StrId(2495, "Simulate Weight")));
  WeightLabel->setText(Q(StrId(1610, "Weight:")));
  BaselineLabel->setText(Q(StrId(1611, "Baseline:")));
  BrowseButton->setText(Q(StrId(28, "Browse...")));
  ControlChannelLabel->setText(Q(StrId(1612, "X Channel:")));
  TargetChannelLabel->setText(Q(StrId(1613, "Y Channel:")));
  CycleOpen->setText(Q(StrId(1531, "&Open")));
  CycleOpen->setToolTip(Q(StrId(1532, "Open")));
  CycleSaveAs->setText(Q(StrId(1535, "Save &As")));
  CycleSaveAs->setToolTip(Q(StrId(1536, "Save As")));
  CycleClear->setText(Q(StrId(512, "Clear All")));
  CycleClear->setToolTip(Q(StrId(512, "Clear All")));
  GridInsert->setText(Q(StrId(2496, "Insert")));
  GridDelete->setText(Q(StrId(523, "Delete")));
}

// ---------------------------------------------------------------------------
// Units and titles.

int TConfigForm::ChannelUnitType(ChannelId id) const {
  // Time is answered before the run is looked at, so it has a unit even without a run or a time
  // channel in it.
  if (ChannelType::Of(id) == ChannelType::Time) return UnitType::Time;
  if (Run == nullptr) return 0;
  const std::int32_t i = Run->FindChannel(id);
  // FindChannel gives a negative index for a channel the run does not have; that becomes unit type
  // 0, the same as having no run.
  return i < 0 ? 0 : static_cast<int>(Run->channelIndex[static_cast<std::size_t>(i)]->unitType);
}

double TConfigForm::ToDisplay(ChannelId id, double value) const {
  const TUnit& u = UnitOf(ChannelUnitType(id));
  // The RPM factor is applied before the unit's scale and offset, and ToInternal undoes the steps
  // in the opposite order. With scale 1.8 and offset 32, a value of 100 is shown as 212, and (212
  // - 32) / 1.8 gives 100 again. A change to one method needs its mirror image in the other.
  if (id == ChannelType::RPM) value *= kRpmDisplay;
  return value * u.scale + u.offset;
}

double TConfigForm::ToInternal(ChannelId id, double value) const {
  const TUnit& u = UnitOf(ChannelUnitType(id));
  // The offset comes off before the division, and the unit's scale must not be 0.
  value = (value - u.offset) / u.scale;
  return id == ChannelType::RPM ? value / kRpmDisplay : value;
}

std::string TConfigForm::ChannelTitle(ChannelId id, const std::string& fallback) const {
  if (ChannelType::Of(id) == ChannelType::Time)
    return GetChannelString(ChannelType::Time, 0) + std::string(" (") + UnitOf(UnitType::Time).shortName + ")";
  const std::int32_t i = Run != nullptr ? Run->FindChannel(id) : -1;
  // The fallback serves both a missing run and a channel the run does not have. A channel found
  // with unit type 0 gets its bare name, without brackets.
  if (i < 0) return fallback;
  const THWChannel& ch = *Run->channelIndex[static_cast<std::size_t>(i)];
  return ch.unitType != 0 ? ch.name + " (" + UnitOf(static_cast<int>(ch.unitType)).shortName + ")" : ch.name;
}

void TConfigForm::SetXTitle(const std::string& text) {
  XPanelButton->SetCaption(Q(text));
  // The size is fixed to the measured caption, so the grid layout can centre the button under the
  // graph. It has to be worked out again for each new text.
  XPanelButton->setFixedSize(QFontMetrics(XPanelButton->font()).horizontalAdvance(Q(text)) + kTitlePad,
                             QFontMetrics(XPanelButton->font()).height() + 6);
}

void TConfigForm::SetYTitle(const std::string& text) {
  YPanelButton->SetCaption(Q(text));
  // Width and height are swapped against SetXTitle because this caption is turned on its side: the
  // length of the text sets the button's height.
  YPanelButton->setFixedSize(QFontMetrics(YPanelButton->font()).height() + 6,
                             QFontMetrics(YPanelButton->font()).horizontalAdvance(Q(text)) + kTitlePad);
}

bool TConfigForm::EditNumber(const QLineEdit* edit, double& value) {
  const std::string text = S(edit->text());
  double v = 0.0;
  // The number is parsed into a local first, so on false the caller's value is untouched. The
  // isfinite test also refuses text that parses to infinity or to a NaN, which would spoil the
  // profile's arithmetic.
  if (text.empty() || !::TryStrToFloat(text, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// ---------------------------------------------------------------------------
// Set-up.

void TConfigForm::InitLoadTesting() {
  PreviewLastPoint = 0;
  LoadControlHeld = false;
  // If this changes the box, toggled runs CycleCheckBoxClick at once, before TestMap is set
  // further down.
  CycleCheckBox->setChecked(CycleTesting);
  DrumRadius = DrumMass = 1.0;
  // Read into locals, so a failed read cannot leave half a record in the members; they then keep
  // 1.0 for both radius and mass.
  double radius = 1.0, mass = 1.0;
  DrumRecordValid = ReadDrumRecord(DrumRecordPath(), radius, mass);
  if (DrumRecordValid) {
    DrumRadius = radius;
    DrumMass = mass;
  }
  // Weight simulation depends on the drum record, so without one its controls are greyed out.
  // TestComboBoxChange also switches the simulation itself off in that case.
  for (QWidget* w : std::initializer_list<QWidget*>{WeightLabel, BaselineLabel, WeightUnitLabel, WeightCheckBox,
                                                    WeightEdit, BaselineEdit, BrowseButton})
    w->setEnabled(DrumRecordValid);

  StepChannelComboBox->clear();
  ControlChannelComboBox->clear();
  TargetChannelComboBox->clear();
  // Time is added before the run is examined, so it is item 0 of the X channels and is there even
  // without a run. The custom test relies on this when it falls back to the first item.
  ControlChannelComboBox->addItem(Q(GetChannelString(ChannelType::Time, 0)));
  if (Run != nullptr) {
    // Speed is looked up before RPM whatever their order in the run, so a run that has both offers
    // speed as the first and default step channel.
    for (ChannelId id : {ChannelType::Speed, ChannelType::RPM}) {
      const std::int32_t i = Run->FindChannel(id);
      if (i >= 0) StepChannelComboBox->addItem(Q(Run->channelIndex[static_cast<std::size_t>(i)]->name));
    }
    for (const THWChannel* ch : Run->channelIndex) {
      if (ch->id == ChannelType::RPM || ch->id == ChannelType::Speed) ControlChannelComboBox->addItem(Q(ch->name));
      if (ch->id == ChannelType::RPM || ch->id == ChannelType::Speed || ch->id == ChannelType::SSTorque ||
          ch->id == ChannelType::MeasuredTorque)
        TargetChannelComboBox->addItem(Q(ch->name));
    }
    // Only the low byte of the id is compared, so braking channels that differ in their higher
    // bits all match, and the break keeps the first of them. The separate loop puts it at the end
    // of the list.
    for (const THWChannel* ch : Run->channelIndex) {
      if ((ch->id.Value() & 0xFF) == ChannelType::Braking.Value()) {
        TargetChannelComboBox->addItem(Q(ch->name));
        break;
      }
    }
  }
  // The item index is the test kind: it is stored as a number and switched on in
  // TestComboBoxChange, so this order must agree with the test constants. Wind Drag is optional
  // and comes last, so leaving it out does not renumber the others.
  TestComboBox->clear();
  TestComboBox->addItem(Q(StrId(1526, "Step")));
  TestComboBox->addItem(Q(StrId(1527, "Sweep")));
  TestComboBox->addItem(Q(StrId(1525, "Custom")));
  if (settings_.testWindDrag) TestComboBox->addItem(Q(StrId(1529, "Wind Drag")));

  // A test already present is kept along with its map. Only what is missing is created, and after
  // this block TestMap points into the map that LoadTest owns, so it must not outlive or be
  // deleted apart from it.
  if (!LoadTest) LoadTest = std::make_unique<CycleTest>();
  if (LoadTest->Map) {
    TestMap = LoadTest->Map.get();
    if (TestMap->Table && TestMap->Table->TestKind == kCustomTest) FillCycleGrid();
  } else {
    LoadTest->Map = MakeDefaultMap(platform::UserDataFolder() + "/" + kUntitledMapName);
    TestMap = LoadTest->Map.get();
  }
  // Must come before TestComboBoxChange below, which stores the test and its channel at once. A
  // snapshot taken after that would make Cancel give back the values just written.
  SnapshotLoadTestSettings();
  // A group never stored: the first test.
  const std::int32_t v = settings_.cycleTest.value_or(0);
  // A stored number outside the list falls back to the first test: 3 is valid with Wind Drag in
  // the list, but becomes 0 when there are only three items. If the settings cannot be read, the
  // box stays on the item Qt selected when the list was filled.
  if (settings_.Readable()) TestComboBox->setCurrentIndex(v >= 0 && v < TestComboBox->count() ? v : 0);
  // Called by hand, since setCurrentIndex does not send activated. This call loads the chosen
  // test's values and shows its sheet.
  TestComboBoxChange();
}

// ---------------------------------------------------------------------------
// The test kind.

void TConfigForm::TestComboBoxChange() {
  const int index = TestComboBox->currentIndex();
  settings_.StoreCycleTest(index);
  // The table may be missing. The settings, edits and sheet are still brought up to date then, and
  // only the writes to the table are skipped.
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  switch (index) {
    case kStepTest: {
      if (t != nullptr) {
        t->SetMode(kModeStep);
        t->TestKind = kStepTest;
        t->XChannelId = ChannelType::Time;
        t->AuxSetting = kAux;
        if (Run != nullptr) SetXTitle(ChannelTitle(ChannelType::Time, ""));
      }
      const ChannelId id = settings_.stepChannel.value_or(ChannelType::None);  // none stored: the first channel
      const std::int32_t i = Run != nullptr && id ? Run->FindChannel(id) : -1;
      if (i < 0) {
        StepChannelComboBox->setCurrentIndex(StepChannelComboBox->count() > 0 ? 0 : -1);
      } else {
        const int item = StepChannelComboBox->findText(Q(Run->channelIndex[static_cast<std::size_t>(i)]->name));
        if (item >= 0) StepChannelComboBox->setCurrentIndex(item);
      }
      // Completes the step set-up: it fills in the table's Y channel, tolerance, step and hold,
      // and the three edits, for whichever channel was selected above.
      StepChannelComboBoxChange();
      CyclePageControl->setCurrentIndex(kStepSheet);
      break;
    }
    case kSweepTest: {
      if (t != nullptr) {
        t->SetMode(kModeLinear);
        t->TestKind = kSweepTest;
        t->XChannelId = ChannelType::Speed;
        t->AuxSetting = kAux;
        t->Tolerance = 0.0;
        t->YStep = 0.0;
        t->XStep = kDefaultSweepStep;
        // The plain braking id is the fallback. If the run has a braking channel, the loop
        // replaces it with that channel's full id, so that FindChannel below can give its name and
        // title.
        t->YChannelId = ChannelType::Braking;
        if (Run != nullptr) {
          for (const THWChannel* ch : Run->channelIndex) {
            if ((ch->id.Value() & 0xFF) == ChannelType::Braking.Value()) {
              t->YChannelId = ch->id;
              break;
            }
          }
        }
      }
      const std::string braking = GetChannelString(ChannelType::Braking, 0);
      std::string sweepName = braking;
      if (t != nullptr && Run != nullptr) {
        SetXTitle(ChannelTitle(t->XChannelId, GetChannelString(ChannelType::Speed, 0)));
        SetYTitle(ChannelTitle(t->YChannelId, braking));
        const std::int32_t i = Run->FindChannel(t->YChannelId);
        if (i >= 0) sweepName = Run->channelIndex[static_cast<std::size_t>(i)]->name;
      }
      SweepChannelName->setText(Q(sweepName));
      Profile.ProfileStart = 0.0;
      Profile.ProfileEnd = Run != nullptr ? Run->maxSpeed : 0.0;
      Profile.ProfileMaxY = kSweepMaxY;
      Profile.SweepLevel = kDefaultSweepLevel;
      SweepTrackBar->setMaximum(kSweepBarMax);
      // The default set above survives only if no value was stored. The level has to be final
      // before the edit is filled, because setText can run SweepValueEditChange.
      Profile.SweepLevel = settings_.sweepValue.value_or(Profile.SweepLevel);
      SweepValueEdit->setText(Q(::FloatToStr(Profile.SweepLevel)));
      SweepValueUnitLabel->clear();
      CyclePageControl->setCurrentIndex(kSweepSheet);
      break;
    }
    case kCustomTest: {
      if (t != nullptr) {
        t->SetMode(kModeLinear);
        t->TestKind = kCustomTest;
        t->AuxSetting = kAux;
        // A custom test takes its points from the grid, so the steps and the profile's range are
        // zeroed instead of keeping what a step or sweep test left in them.
        t->YStep = t->XStep = 0.0;
      }
      Profile.ProfileStart = Profile.ProfileEnd = 0.0;
      // The first items are chosen beforehand because select changes a box only on success. With
      // no run, nothing stored, or a channel that the run or the box lacks, this choice stands;
      // for the X channel that means Time. An empty box gets -1.
      ControlChannelComboBox->setCurrentIndex(ControlChannelComboBox->count() > 0 ? 0 : -1);
      TargetChannelComboBox->setCurrentIndex(TargetChannelComboBox->count() > 0 ? 0 : -1);
      const auto select = [&](const std::optional<ChannelId>& stored, QComboBox* box) {
        if (Run == nullptr || !stored) return;
        const std::int32_t i = Run->FindChannel(*stored);
        if (i < 0) return;
        const int item = box->findText(Q(Run->channelIndex[static_cast<std::size_t>(i)]->name));
        if (item >= 0) box->setCurrentIndex(item);
      };
      select(settings_.customControlChannel, ControlChannelComboBox);
      select(settings_.customTargetChannel, TargetChannelComboBox);
      // Neither setCurrentIndex nor select sends activated, so the handlers are called directly to
      // act on the two selections.
      ControlChannelComboBoxChange();
      TargetChannelComboBoxChange();
      CyclePageControl->setCurrentIndex(kCustomSheet);
      break;
    }
    case kWindDragTest: {
      // All values go back to their defaults first and the stored ones are laid over them further
      // down. Otherwise a setting that was never stored would keep what an earlier visit to this
      // test left behind.
      UseWeight = false;
      Profile.ProfileStart = 0.0;
      Profile.ProfileEnd = Run != nullptr ? Run->maxSpeed : 0.0;
      Profile.FrontalArea = kDefaultFrontalArea;
      Profile.DragCoef = kDefaultDragCoef;
      DragWeight = kDefaultDragWeight;
      DragBaseline.clear();
      Profile.ProfileMaxY = kDefaultDragMaxY;
      if (t != nullptr) {
        t->SetMode(kModeFree3);
        t->TestKind = kWindDragTest;
        t->XChannelId = ChannelType::Speed;
        t->YChannelId = ChannelType::MeasuredTorque;
        t->AuxSetting = kAux;
        t->Tolerance = 0.0;
        t->YStep = 10.0;
        t->XStep = kDefaultSweepStep;
        if (Run != nullptr) {
          SetXTitle(ChannelTitle(t->XChannelId, GetChannelString(ChannelType::Speed, 0)));
          SetYTitle(ChannelTitle(t->YChannelId, GetChannelString(ChannelType::MeasuredTorque, 0)));
        }
      }
      Profile.FrontalArea = settings_.frontalArea.value_or(Profile.FrontalArea);
      Profile.DragCoef = settings_.dragCoef.value_or(Profile.DragCoef);
      DragWeight = settings_.dragWeight.value_or(DragWeight);
      UseWeight = settings_.useWeight.value_or(UseWeight);
      DragBaseline = settings_.dragBaseline.value_or(DragBaseline);
      // Overrides a stored choice: without the drum record there is no weight simulation, neither
      // in the dialog nor in its copy of the test. This has to precede setChecked, which shows the
      // result.
      if (!DrumRecordValid) {
        UseWeight = false;
        if (LoadTest) LoadTest->SimulateWeight = false;
      }
      WeightCheckBox->setChecked(UseWeight);
      const TUnit& length = UnitOf(UnitType::Length);
      // An area carries the length unit twice, so the length conversion is applied twice. With a
      // scale of 0.3048 and no offset, 2 becomes 0.6096 and then about 0.186, which is 2 square
      // feet in square metres. It holds only for a length unit without an offset.
      AreaEdit->setText(Q(::FloatToStr(length.ToDisplay(length.ToDisplay(Profile.FrontalArea)))));
      AreaUnitLabel->setText(Q(length.shortName) + QString::fromUtf8("²"));
      DragEdit->setText(Q(::FloatToStr(Profile.DragCoef)));
      // The weight is kept in slugs but shown in pounds whatever units are chosen, which is why
      // the unit label is a fixed text and not a unit's short name.
      WeightEdit->setText(Q(::FloatToStr(DragWeight * kPoundsPerSlug)));
      WeightUnitLabel->setText(Q(StrId(2117, "lbs")));
      ShowBaseline();
      CyclePageControl->setCurrentIndex(kWindDragSheet);
      break;
    }
    default:
      break;
  }
  // Comes after the switch, since the profile is built from the start, end, level and table values
  // that the chosen case has just set.
  BuildLoadProfile();
}

void TConfigForm::ShowBaseline() {
  const QString full = Q(DragBaseline);
  // Cutting out the middle keeps both the start of the path and the file name in view. The limit
  // is the edit's width less 8 pixels but at least 40, so a 200-pixel edit allows 192 and one not
  // yet laid out still shows something.
  BaselineEdit->setText(
      QFontMetrics(BaselineEdit->font()).elidedText(full, Qt::ElideMiddle, std::max(BaselineEdit->width() - 8, 40)));
  BaselineEdit->setToolTip(full);
}

void TConfigForm::StepChannelComboBoxChange() {
  const std::string text = S(StepChannelComboBox->currentText());
  ChannelId id;
  int unitType = 0;
  // The bare name is a first title; the loop replaces it with name and unit if the run has a
  // channel of that name.
  SetYTitle(text);
  if (Run != nullptr) {
    // The box holds only names, so the channel is found again by name, and the first match gives
    // the id and the unit type.
    for (const THWChannel* ch : Run->channelIndex) {
      if (ch->name == text) {
        id = ch->id;
        unitType = static_cast<int>(ch->unitType);
        SetYTitle(ChannelTitle(id, text));
        break;
      }
    }
  }
  CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  // The defaults of the step channel: speed from 40 mph in 5 mph steps up to
  // the dyno's top speed, engine speed from 3000 RPM in 500 RPM steps.
  double step = 0.0, hold = 0.0, tolerance = 0.0;
  if (id == ChannelType::Speed) {
    // Run needs no test here: the id was copied from one of its channels in the loop above.
    Profile.ProfileMaxY = Run->tireSpeedRating;
    Profile.ProfileStart = kDefaultSpeedStepStart;
    Profile.ProfileEnd = Run->maxSpeed;
    step = kDefaultSpeedStepSize;
    hold = kDefaultHoldSeconds;
    tolerance = kDefaultSpeedTolerance;
  } else if (id == ChannelType::RPM) {
    Profile.ProfileMaxY = Run->redline;
    Profile.ProfileStart = kDefaultRpmStepStart;
    Profile.ProfileEnd = kDefaultRpmProfileEnd;
    step = kDefaultRpmStepSize;
    hold = kDefaultHoldSeconds;
    tolerance = kDefaultRpmTolerance;
  } else {
    // Reached when the box is empty or its text matched neither speed nor RPM. Step, hold and
    // tolerance stay 0 and the range is empty, so no values of an earlier channel remain.
    id = ChannelType::None;
    Profile.ProfileStart = Profile.ProfileEnd = 0.0;
  }
  if (t != nullptr) {
    t->YChannelId = id;
    t->Tolerance = tolerance;
  }
  settings_.StoreStepChannel(id);
  // Start, step and hold are stored per channel, so the numbers for speed and for RPM do not
  // overwrite each other. A channel with no entry leaves the default in place.
  const auto stored = [id](const std::map<ChannelId, double>& byId, double& value) {
    const auto it = byId.find(id);
    if (it != byId.end()) value = it->second;
  };
  stored(settings_.stepStart, Profile.ProfileStart);
  stored(settings_.stepSize, step);
  stored(settings_.holdTime, hold);
  if (t != nullptr) {
    // Written only after the stored values have been laid over the defaults. In a step test X is
    // time, so the hold time is the X step and the channel's increment is the Y step.
    t->YStep = step;
    t->XStep = hold;
  }
  const QString unit = unitType != 0 ? Q(UnitOf(unitType).shortName) : QString();
  StepStartUnitLabel->setText(unit);
  CycleStepUnitLabel->setText(unit);
  // Profile and table hold internal units, and only the edits show converted ones: 58.67 ft/s with
  // a scale of 0.6818 reads as 40 mph. Each setText that changes the text runs that edit's
  // handler, so the profile and table are filled in first.
  StepStartEdit->setText(Q(::FloatToStr(ToDisplay(id, Profile.ProfileStart))));
  CycleStepEdit->setText(Q(::FloatToStr(ToDisplay(id, step))));
  CycleHoldEdit->setText(Q(::FloatToStr(UnitOf(UnitType::Time).ToDisplay(hold))));
  CycleHoldUnitLabel->setText(Q(UnitOf(UnitType::Time).shortName));
}

}  // namespace talmik7
