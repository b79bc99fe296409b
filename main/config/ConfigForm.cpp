// The dialog's frame: its three pages laid out, showing (captions, the
// borrowed tree and tool bar, every page filled), OK, Cancel and closing.
#include "config/ConfigForm.h"

#include <sys/stat.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "loadtest/LoadCycle.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/CustomRunType.h"
#include "runfiles/FolderListing.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "vcl/Dialogs.h"
#include "vcl/Fonts.h"

namespace talmik7 {

namespace {

// Period of UpdateTimer, which runs from FormShow until FormClose.
constexpr int kWeatherIntervalMs = 1000;
// Design sizes of the dialog, its minimum: the dialog and the window
// manager's frame around it fit a 1,024 x 768 screen, the smallest the
// program is laid out for.
constexpr int kDesignWidth = 1000;
constexpr int kDesignHeight = 640;
constexpr int kTreePanelWidth = 260;
// The two system panels of the page "Expansion Systems".
constexpr int kSystemPanelWidth = 350, kSystemPanelHeight = 452;

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// True for anything stat can reach, a folder included. Any failure counts as absent, so a dangling
// link or an unreadable parent folder gives false.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The media folder a run folder would be on when that medium is not
// mounted: a folder under the removable-media folders (/media, /run/media)
// that no mounted drive holds; its first missing folder is the drive shown.
// "" for any other folder.
std::string MissingRemovableDrive(const std::string& folder) {
  // The trailing slash matters: "/media" itself or "/mediafiles/x" is not taken for a folder on a
  // removable medium.
  if (folder.rfind("/media/", 0) != 0 && folder.rfind("/run/media/", 0) != 0) return {};
  for (const DriveInfo& d : MountedDrives()) {
    // The root would contain any folder asked about and so hide a missing medium; it is left out,
    // as is the home entry.
    if (d.IsHome || d.Path == "/") continue;
    if (PathIsInside(folder, d.Path)) return {};
  }
  std::string prefix;
  // Grows the path one part at a time. For "/media/usb/runs" with "/media" present and
  // "/media/usb" absent, the second step returns "/media/usb". If all parts exist the result is
  // empty, and the caller words its message as a missing directory.
  for (const std::string& part : SplitPath(folder)) {
    prefix += "/" + part;
    if (!FolderExists(prefix)) return prefix;
  }
  return {};
}

}  // namespace

// Builds the widgets without touching the run or the tree; that waits for FormShow, when the
// dialog first appears. The pages must be built before SetCaptions and PopulateFuelCombobox, which
// fill widgets created there.
TConfigForm::TConfigForm(TConfigFormHost& host, TRunConfigSettings& settings, QWidget* owner)
    : QDialog(owner), host_(host), settings_(settings) {
  setObjectName("ConfigForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont font = MakeFontPx("Arial", 11);
  LanguageFormFont(font);
  setFont(font);
  setMinimumSize(kDesignWidth, kDesignHeight);
  resize(kDesignWidth, kDesignHeight);

  auto* layout = new QVBoxLayout(this);
  PCConfig = new QTabWidget(this);
  PCConfig->setObjectName("PCConfig");
  RunInfoTabSheet = new QWidget(PCConfig);
  RunInfoTabSheet->setObjectName("RunInfoTabSheet");
  RunOptionsTabSheet = new QWidget(PCConfig);
  RunOptionsTabSheet->setObjectName("RunOptionsTabSheet");
  AcqSysTabSheet = new QWidget(PCConfig);
  AcqSysTabSheet->setObjectName("AcqSysTabSheet");
  // The tabs get their text in SetCaptions, which addresses them by position 0, 1 and 2, so this
  // order must match it.
  PCConfig->addTab(RunInfoTabSheet, QString());
  PCConfig->addTab(RunOptionsTabSheet, QString());
  PCConfig->addTab(AcqSysTabSheet, QString());
  layout->addWidget(PCConfig, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  BuildRunInfoPage();
  BuildRunOptionsPage();
  BuildExpansionPage();

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName("UpdateTimer");
  UpdateTimer->setInterval(kWeatherIntervalMs);
  connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });

  PCConfig->setCurrentWidget(RunInfoTabSheet);
  SetCaptions();
  PopulateFuelCombobox("");
}

// The tree goes back first. While it still sits in the dialog it is a child widget: StopHandlers
// would block its signals, and Qt would delete it with the dialog. After a normal close the
// borrowed flags are already clear and nothing is moved again.
TConfigForm::~TConfigForm() {
  GiveBackTree(false);
  StopHandlers();
}

void TConfigForm::StopHandlers() {
  // Hiding the dialog takes the focus from its fields; their handlers must
  // not run then (after Cancel they would store what the operator dropped).
  for (QWidget* w : findChildren<QWidget*>()) w->blockSignals(true);
  // Covers objects that are not widgets too, such as the timer. Just the connections that end in
  // this dialog are cut; those between other objects stay.
  for (QObject* o : findChildren<QObject*>()) disconnect(o, nullptr, this, nullptr);
  // So is the application's focus watch (the grid's Insert and Delete).
  disconnect(qApp, nullptr, this, nullptr);
  // Event filters are not signals, so blocking and disconnecting leave them active. Without these
  // removals the focus loss on hiding would still reach NotesExit or TypeExit.
  Notes->removeEventFilter(this);
  AFTypeComboBox->removeEventFilter(this);
}

// Lays out the tree's panel on the left and a four-column grid of fields on the right, then
// connects the fields to their exit handlers. The panel stays empty until FormShow moves the tree
// in.
void TConfigForm::BuildRunInfoPage() {
  auto* page = new QHBoxLayout(RunInfoTabSheet);
  TreeViewPanel = new QWidget(RunInfoTabSheet);
  TreeViewPanel->setObjectName("TreeViewPanel");
  TreeViewPanel->setMinimumWidth(kTreePanelWidth);
  // FormShow casts this layout to QVBoxLayout without a check, so its type must not change here
  // alone.
  auto* treeLayout = new QVBoxLayout(TreeViewPanel);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->setSpacing(0);
  page->addWidget(TreeViewPanel, 1);

  auto* fields = new QGridLayout();
  page->addLayout(fields, 2);
  QWidget* p = RunInfoTabSheet;
  int row = 0;
  DirLabel = NewLabel(p, "DirLabel");
  Dir = NewLabel(p, "Dir");
  Dir->setMinimumWidth(200);
  fields->addWidget(DirLabel, row, 0);
  fields->addWidget(Dir, row++, 1, 1, 3);

  FilenameLabel = NewLabel(p, "FilenameLabel");
  Filename = NewEdit(p, "Filename");
  Ext = NewEdit(p, "Ext");
  // Shown but not editable; OKBtnClick appends its text to the run name to form the file name.
  Ext->setEnabled(false);
  Ext->setFocusPolicy(Qt::NoFocus);
  Ext->setMaximumWidth(60);
  fields->addWidget(FilenameLabel, row, 0);
  fields->addWidget(Filename, row, 1, 1, 2);
  fields->addWidget(Ext, row++, 3);

  TitleLabel = NewLabel(p, "TitleLabel");
  Title = NewEdit(p, "Title");
  fields->addWidget(TitleLabel, row, 0);
  fields->addWidget(Title, row++, 1, 1, 3);

  TypeLabel = NewLabel(p, "TypeLabel");
  Type = new QComboBox(p);
  Type->setObjectName("Type");
  Type->setEditable(true);
  Type->lineEdit()->setMaxLength(2);
  // Without this policy, pressing Enter on a typed text would add it to the list.
  Type->setInsertPolicy(QComboBox::NoInsert);
  // Placeholder entries until FormShow replaces them with the texts of the program's language and
  // the operator's own type.
  Type->addItems({"RO", "AG", "FA", "NG", "LC"});
  fields->addWidget(TypeLabel, row, 0);
  fields->addWidget(Type, row++, 1);

  PlugFiresLabel = NewLabel(p, "PlugFiresLabel");
  Plug = new QComboBox(p);
  Plug->setObjectName("Plug");
  Plug->setEditable(true);
  Plug->setInsertPolicy(QComboBox::NoInsert);
  Plug->addItems({"90", "180", "360", "720"});
  PlugUnitsLabel = NewLabel(p, "PlugUnitsLabel");
  PlugUnitsLabel->setText(QString::fromUtf8("°"));
  fields->addWidget(PlugFiresLabel, row, 0);
  fields->addWidget(Plug, row, 1);
  fields->addWidget(PlugUnitsLabel, row++, 2);

  // The members are passed by reference because the lambda creates the widgets and stores the
  // pointers in them. Each call fills one grid row and moves on to the next.
  const auto valueRow = [&](QLabel*& label, const char* labelName, QLineEdit*& edit, const char* editName,
                            QLabel*& unit, const char* unitName) {
    label = NewLabel(p, labelName);
    edit = NewEdit(p, editName);
    unit = NewLabel(p, unitName);
    fields->addWidget(label, row, 0);
    fields->addWidget(edit, row, 1);
    fields->addWidget(unit, row++, 2);
  };
  valueRow(TachRedLabel, "TachRedLabel", TachRedline, "TachRedline", RPMLabel, "RPMLabel");
  valueRow(TireSpeedLabel, "TireSpeedLabel", TireSpeed, "TireSpeed", SpeedUnitsLabel, "SpeedUnitsLabel");
  valueRow(AltitudeLabel, "AltitudeLabel", Altitude, "Altitude", AltitudeUnitsLabel, "AltitudeUnitsLabel");
  valueRow(HumidityLabel, "HumidityLabel", Humid, "Humid", HumidUnitsLabel, "HumidUnitsLabel");
  valueRow(AirTempLabel, "AirTempLabel", AirTemp, "AirTemp", TempUnitsLabel, "TempUnitsLabel");
  valueRow(AbsPressureLabel, "AbsPressureLabel", Pressure, "Pressure", AbsPressUnitsLabel, "AbsPressUnitsLabel");
  HumidUnitsLabel->setText("%");
  // These three cannot be typed in or reached with the Tab key, so unlike the other value fields
  // they get no editingFinished handler below.
  for (QLineEdit* live : {Humid, AirTemp, Pressure}) {
    live->setReadOnly(true);
    live->setFocusPolicy(Qt::NoFocus);
    live->setFont(MakeFontPt("MS Sans Serif", 8));
    live->setStyleSheet("color: red;");
  }

  AFPanel = new QWidget(p);
  AFPanel->setObjectName("AFPanel");
  auto* af = new QHBoxLayout(AFPanel);
  af->setContentsMargins(0, 0, 0, 0);
  AirFuelLabel = NewLabel(AFPanel, "AirFuelLabel");
  AFOn = new QRadioButton(AFPanel);
  AFOn->setObjectName("AFOn");
  AFOff = new QRadioButton(AFPanel);
  AFOff->setObjectName("AFOff");
  AFTypeLabel = NewLabel(AFPanel, "AFTypeLabel");
  AFTypeComboBox = new QComboBox(AFPanel);
  AFTypeComboBox->setObjectName("AFTypeComboBox");
  ButtonFuelConfig1 = new QPushButton("..", AFPanel);
  ButtonFuelConfig1->setObjectName("ButtonFuelConfig1");
  ButtonFuelConfig1->setMaximumWidth(28);
  ButtonFuelConfig1->setAutoDefault(false);
  // The list type is spelled out because the elements are pointers to different widget classes,
  // from which the compiler cannot deduce a common one.
  for (QWidget* w :
       std::initializer_list<QWidget*>{AirFuelLabel, AFOn, AFOff, AFTypeLabel, AFTypeComboBox, ButtonFuelConfig1})
    af->addWidget(w);
  af->addStretch(1);
  fields->addWidget(AFPanel, row++, 0, 1, 4);

  NotesLabel = NewLabel(p, "NotesLabel");
  Notes = new QPlainTextEdit(p);
  Notes->setObjectName("Notes");
  Notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  fields->addWidget(NotesLabel, row++, 0, 1, 4);
  fields->addWidget(Notes, row++, 0, 1, 4);
  // row has already moved past the notes, so row - 1 is their row: the notes stand in row 13 and
  // row is 14 here. They take the spare height when the dialog grows.
  fields->setRowStretch(row - 1, 1);
  fields->setColumnStretch(1, 1);

  // editingFinished comes on Enter and on losing the focus, not when the program sets a text, so
  // filling the fields does not run these handlers.
  connect(Filename, &QLineEdit::editingFinished, this, [this] { FilenameExit(); });
  connect(Title, &QLineEdit::editingFinished, this, [this] { TitleExit(); });
  connect(TachRedline, &QLineEdit::editingFinished, this, [this] { TachRedlineExit(); });
  connect(TireSpeed, &QLineEdit::editingFinished, this, [this] { TireSpeedExit(); });
  connect(Altitude, &QLineEdit::editingFinished, this, [this] { AltitudeExit(); });
  connect(Plug->lineEdit(), &QLineEdit::editingFinished, this, [this] { PlugExit(); });
  connect(Type->lineEdit(), &QLineEdit::editingFinished, this, [this] { TypeExit(); });
  // An entry picked from a list is a finished entry too.
  connect(Plug, &QComboBox::activated, this, [this] { PlugExit(); });
  connect(Type, &QComboBox::activated, this, [this] { TypeExit(); });
  // Unlike activated, this signal also follows changes made by the program. Code that refills the
  // list must block the signals, as FormShow does.
  connect(Type, &QComboBox::currentTextChanged, this, [this] { TypeChange(); });
  connect(AFOn, &QRadioButton::clicked, this, [this] { AFOnClick(); });
  connect(AFOff, &QRadioButton::clicked, this, [this] { AFOffClick(); });
  // activated comes from the operator's choice alone; setting the index in code does not run the
  // handler.
  connect(AFTypeComboBox, &QComboBox::activated, this, [this] { AFTypeComboBoxChange(); });
  connect(ButtonFuelConfig1, &QPushButton::clicked, this, [this] { ButtonFuelConfig1Click(); });
  // Leaving the notes, or the fuel list, runs their exit handlers.
  Notes->installEventFilter(this);
  AFTypeComboBox->installEventFilter(this);
}

// Creates the two empty panels. They have no inner layout: BuildExpansionSystems places its rows
// by coordinates, starting from the frame width and the title's height set here.
void TConfigForm::BuildExpansionPage() {
  auto* page = new QHBoxLayout(AcqSysTabSheet);
  const auto panel = [this, page](QFrame*& frame, const char* name, QLabel*& title, const char* titleName) {
    frame = new QFrame(AcqSysTabSheet);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setMinimumSize(kSystemPanelWidth, kSystemPanelHeight);
    title = new QLabel(frame);
    title->setObjectName(titleName);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    // A line of the bold font: the title has no text yet to size it by.
    title->setGeometry(frame->frameWidth(), frame->frameWidth(), kSystemPanelWidth - 2 * frame->frameWidth(),
                       QFontMetrics(bold).lineSpacing());
    page->addWidget(frame, 1);
  };
  panel(XiPanel1, "XiPanel1", LabelQuendal, "LabelQuendal");
  panel(XiPanel2, "XiPanel2", LabelSupported, "LabelSupported");
}

// Runs in the constructor and again from FormShow, so the texts are current when the dialog
// appears. It must come before BuildExpansionSystems, which reads the height of the two panel
// titles.
void TConfigForm::SetCaptions() {
  // Picks the setter by the widget's class. QAbstractButton covers push buttons, check boxes and
  // radio buttons alike; a widget of any other class is left unchanged without a message.
  const auto set = [](QWidget* w, int id, const char* english) {
    const QString text = Q(StrId(id, english));
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      g->setTitle(text);
  };
  setWindowTitle(Q(StrId(15, "MakeRun Configuration")));
  PCConfig->setTabText(0, Q(StrId(16, "Run Information")));
  PCConfig->setTabText(1, Q(StrId(1270, "Run Options")));
  PCConfig->setTabText(2, Q(StrId(2231, "Expansion Systems")));
  LabelQuendal->setText(Q(StrId(1626, "Quendal Systems")));
  LabelSupported->setText(Q(StrId(1627, "Supported Systems")));
  // A title is as high as its text needs in this language's font (a fallback
  // font for Greek or Chinese glyphs can stand taller than the form's own).
  for (QLabel* title : {LabelQuendal, LabelSupported}) {
    // Takes the larger of two heights: a line spacing of 14 and a size hint of 18 give 18. The
    // width stays as BuildExpansionPage set it.
    title->resize(title->width(), std::max(QFontMetrics(title->font()).lineSpacing(), title->sizeHint().height()));
  }
  CycleGroupBox->setTitle(Q(StrId(1503, "Load Testing")));
  CycleCheckBox->setText(Q(StrId(1502, "Enable Load Testing")));
  SetLoadTestCaptions();
  set(DirLabel, 17, "Current Run Directory:");
  set(FilenameLabel, 18, "Next Run Name:");
  set(TitleLabel, 19, "Title:");
  set(TypeLabel, 20, "Type:");
  set(NotesLabel, 21, "Run Notes:");
  set(PlugFiresLabel, 22, "Plug Fires Every:");
  set(TachRedLabel, 24, "Tach Redline:");
  set(TireSpeedLabel, 27, "Tire Speed Rating:");
  set(AltitudeLabel, 29, "Altitude:");
  set(HumidityLabel, 31, "Relative Humidity:");
  set(AirTempLabel, 33, "Intake Air Temp:");
  set(AbsPressureLabel, 35, "Absolute Pressure:");
  set(AirFuelLabel, 37, "Air/Fuel Heater:");
  set(AFOn, 38, "On");
  set(AFOff, 39, "Off");
  set(AFTypeLabel, 1620, "Air/Fuel Type:");
  set(OKBtn, 1, "OK");
  set(CancelBtn, 2, "Cancel");
  set(GraphGroupBox, 40, "Graph Options");
  set(MaxRunsLabel, 41, "Max Runs Displayed");
  set(GraphDataCheckBox, 42, "Graph Data Following Run");
  set(HoldBaseLineCheckBox, 43, "Hold Baseline");
  set(LoadControlOffCheckBox, 1294, "Turn Off Load Control When Run Starts");
  set(ControlRunGroupBox, 1271, "Control Run");
  set(ControlRunCheckBox, 1272, "Automatically Start/Stop Run");
  set(StartValueLabel, 1275, "Start Value:");
  set(StopValueLabel, 1276, "Stop Value:");
  set(AutoGaugesCheckBox, 1283, "Apply Settings to Gauges");
  set(LabelDefaultRunName, 1292, "Default Run Name:");
  set(DefaultAltitudeLabel, 1295, "Default Run Altitude");
  set(LabelDefaultRedline, 1299, "Default Redline");
  set(ConfigGroupBox, 1296, "Configuration Options");
  set(CheckBoxSpeedDiff, 1628, "Enable Speed Differential Warning");
  set(LabelSpeedDiff, 1629, "Speed Differential");
}

// Stands in for an editingFinished signal, which neither of these widgets has. The event is passed
// on to the base class, so the widget still handles its loss of focus.
bool TConfigForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == Notes)
      NotesExit();
    else if (watched == AFTypeComboBox)
      TypeExit();
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Showing.

void TConfigForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt can send further show events, for example after the window was minimised. The flag keeps
  // FormShow to the first, as a second run would record this dialog as the tree's original parent.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Fills the dialog from the current run and borrows the tree and tool bar. The order counts:
// original places are recorded before anything moves, the run's settings are shown before the type
// list is rebuilt around its text, and the timer starts last.
void TConfigForm::FormShow() {
  SetCaptions();
  // The tree and its tool bar move into the page; they go back on closing.
  if (TreeView != nullptr) {
    auto* panelLayout = static_cast<QVBoxLayout*>(TreeViewPanel->layout());
    // Recorded before addWidget, which gives the widget a new parent and takes it out of its old
    // layout. GiveBackTree needs these values.
    treeParent_ = TreeView->parentWidget();
    toolBarParent_ = TreeToolBar != nullptr ? TreeToolBar->parentWidget() : nullptr;
    // Gives -1 when the parent has no box layout or does not hold the widget; GiveBackTree then
    // restores the parent alone.
    const auto indexIn = [](QWidget* parent, QWidget* w) {
      auto* box = parent != nullptr ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
      return box != nullptr ? box->indexOf(w) : -1;
    };
    // Both positions are read while both widgets are still in place. Moving the tree first would
    // shift a tool bar standing after it from 1 to 0.
    treeParentIndex_ = indexIn(treeParent_, TreeView);
    toolBarParentIndex_ = TreeToolBar != nullptr ? indexIn(toolBarParent_, TreeToolBar) : -1;
    panelLayout->addWidget(TreeView, 1);
    TreeView->show();
    // The owner's handlers are kept for the return and cleared for now, so opening the run's
    // folder below does not run them. The dialog's own OnChange is set once the tree stands where
    // it should.
    treeOnChange_ = TreeView->OnChange;
    treeOnDblClick_ = TreeView->OnDblClick;
    TreeView->OnDblClick = nullptr;
    TreeView->OnChange = nullptr;
    treeBorrowed_ = true;
    if (Run != nullptr) {
      // Kept with shownFolder_ so that cancelling can reopen the folder with the mapping that was
      // in force when the dialog appeared.
      shownMapped_ = MappedFolder;
      shownMappedName_ = MappedName;
      const std::string folder = SplitRunPath(Run->RunPath()).folder;
      shownFolder_ = TreeView->SetExpansionState(folder, MappedFolder, MappedName);
      TreeView->RefreshFromPath(shownFolder_);
    }
    TreeView->OnChange = [this](TQKTreeView*, TTreeNode* node) { QKTreeView1Change(node); };
  } else {
    vcl::MessageDlg(StrId(30, "Error loading form.  No TreeView."), vcl::TMsgDlgType::mtError, platform::MB_OK);
  }
  if (TreeToolBar != nullptr) {
    // With a tree present the tool bar's place was recorded above, before the tree moved. Without
    // one that branch was skipped, so it is recorded here.
    if (TreeView == nullptr) {
      toolBarParent_ = TreeToolBar->parentWidget();
      auto* box = toolBarParent_ != nullptr ? qobject_cast<QBoxLayout*>(toolBarParent_->layout()) : nullptr;
      toolBarParentIndex_ = box != nullptr ? box->indexOf(TreeToolBar) : -1;
    }
    static_cast<QVBoxLayout*>(TreeViewPanel->layout())->addWidget(TreeToolBar);
    TreeToolBar->show();
    toolBarBorrowed_ = true;
  }
  RPMLabel->setText(Q(UnitOf(5).shortName));
  SpeedUnitsLabel->setText(Q(UnitOf(2).shortName));
  AltitudeUnitsLabel->setText(Q(UnitOf(3).shortName));
  TempUnitsLabel->setText(Q(UnitOf(11).shortName));
  AbsPressUnitsLabel->setText(Q(UnitOf(12).shortName));
  if (Run != nullptr) {
    // Comes before the type list is rebuilt further down, which carries over whatever text the
    // Type field holds by then.
    ShowRunSettings(*Run);
    // The air/fuel panel: usable while the sensor reads.
    const std::int32_t i = Run->FindChannel(ChannelType::AirFuel);
    // A missing channel gives a negative index, tested first so that the list is not read with it.
    // A reading of 0.0 still counts as usable, -1.0 does not.
    const bool usable = i >= 0 && Run->channelIndex[static_cast<std::size_t>(i)]->value >= 0.0;
    for (QWidget* w : AFPanel->findChildren<QWidget*>()) {
      // The settings button stays available, so the fuel list can be configured even while the
      // sensor gives no reading.
      if (w != ButtonFuelConfig1) w->setEnabled(usable);
    }
    if (usable) (Run->afHeater != 0 ? AFOn : AFOff)->setChecked(true);
    if (i >= 0) {
      // The stored type counts from 1 and the list from 0: type 1 selects entry 0. Type 0 gives
      // -1, and a type beyond the list is also turned into -1, which selects nothing.
      const int fuel = static_cast<int>(Run->channelIndex[static_cast<std::size_t>(i)]->airFuelType) - 1;
      const QSignalBlocker block(AFTypeComboBox);
      AFTypeComboBox->setCurrentIndex(fuel >= 0 && fuel < AFTypeComboBox->count() ? fuel : -1);
    }
  }
  ReadRunOptions();
  // Run types: the five standard ones and the operator's own.
  {
    // Clearing an editable combo box also empties its text field, so the text is saved first and
    // put back at the end. Signals are blocked meanwhile to keep TypeChange from seeing the steps
    // between.
    const QString text = Type->currentText();
    const QSignalBlocker block(Type);
    Type->clear();
    for (int id = 1324; id <= 1328; ++id) Type->addItem(Q(LoadStringFromDll(id)));
    // Counted before the operator's own type is added, so an index equal to this count, here 5, is
    // the custom entry.
    StandardTypeCount = Type->count();
    if (const std::string custom = ReadCustomRunType(); !custom.empty()) Type->addItem(Q(custom));
    // Must come before setEditText, because selecting no entry also clears the text field.
    Type->setCurrentIndex(-1);
    Type->setEditText(text);
  }
  BuildExpansionSystems();
  InitLoadTesting();
  Filename->setFocus();
  // Called once by hand so that the first update does not wait a full second for the timer.
  UpdateTimerTimer();
  UpdateTimer->start();
}

// ---------------------------------------------------------------------------
// OK, Cancel, closing.

void TConfigForm::CommitFocusedField() {
  // Moving the focus to OK ends the edit of the field being typed in, whose
  // handler stores what was typed.
  QWidget* focused = focusWidget();
  // Enter in a field can press the default button without moving the focus, so the edit is ended
  // here. The focused widget has to be read before this line, as it is the OK button afterwards.
  OKBtn->setFocus(Qt::OtherFocusReason);
  if (focused == nullptr) return;
  if (focused == Notes)
    NotesExit();
  else if (focused == AFTypeComboBox)
    TypeExit();
  else if (auto* edit = qobject_cast<QLineEdit*>(focused); edit != nullptr && edit->isModified()) {
    // An inactive window gets no focus events, hence this explicit signal. When the focus change
    // did emit it, the handler runs again for the same text, so exit handlers must tolerate a
    // repeated call. The same holds for the two calls above.
    emit edit->editingFinished();
  }
}

// Checks the folder, then the file, and stores the options when both checks pass. A missing folder
// or a refused replacement leaves the dialog open with neither the run options nor the system
// choices written.
void TConfigForm::OKBtnClick() {
  CommitFocusedField();
  bool close = false;
  if (FolderExists(RunFolder)) {
    // The parts are joined without separators: RunFolder must end in a slash and Ext must bring
    // its dot, as in "/runs/" + "test" + ".001".
    const std::string file = RunFolder + Filename->text().toStdString() + Ext->text().toStdString();
    // Stays true when no such file exists, so a new name is accepted without a question.
    bool write = true;
    if (PathExists(file)) {
      const int answer =
          vcl::MessageDlg(StrId(47, "File") + " " + file + " " + StrId(48, "already exists.  Replace existing file?"),
                          vcl::TMsgDlgType::mtWarning, platform::MB_OKCANCEL);
      write = answer == platform::IDOK;
    }
    if (write) {
      // The options are stored in both cases: the operator confirmed them.
      WriteRunOptions();
      SaveExpansionSystems();
      close = true;
    }
  } else {
    // An empty result means the folder is missing for another reason than an unmounted medium,
    // which selects the second message.
    const std::string drive = MissingRemovableDrive(RunFolder);
    const std::string text = !drive.empty()
                                 ? StrId(44, "Please insert a disk into drive") + " " + drive + "."
                                 : StrId(45, "Directory") + " " + RunFolder + " " + StrId(46, "does not exist.");
    vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, platform::MB_OK);
  }
  // Runs on each path through this method, also when the dialog stays open. FormClose does the
  // same for a cancelled dialog.
  ClearExpansionPathTmp();
  if (close) accept();
}

// Leads through done to FormClose, where the undoing takes place.
void TConfigForm::CancelBtnClick() { reject(); }

void TConfigForm::ClearExpansionPathTmp() { settings_.StoreNextRunFolder(""); }

// accept and reject both end here, so the cleanup stands in one place. It has to precede the base
// call, which hides the dialog and so moves the focus out of its fields.
void TConfigForm::done(int result) {
  FormClose(result);
  QDialog::done(result);
}

void TConfigForm::FormClose(int result) {
  // Cancel, Escape and the window's close box alike.
  const bool cancelled = result != QDialog::Accepted;
  // The load test's stored settings go back to what they were at the start.
  if (cancelled && SettingsSnapshotTaken) RestoreLoadTestSettings();
  // An accepted dialog has already done this in OKBtnClick.
  if (cancelled) ClearExpansionPathTmp();
  UpdateTimer->stop();
  // Before StopHandlers, which blocks the signals of all widgets still inside the dialog; a tree
  // left there would go back to its owner silenced.
  GiveBackTree(cancelled);
  StopHandlers();
}

// Returns the borrowed widgets to their recorded parents and positions. The flags make a second
// call harmless: FormClose does the work and the destructor then finds nothing borrowed. The
// argument is true after a cancel, to reopen the folder shown at the start.
void TConfigForm::GiveBackTree(bool reopenShownFolder) {
  if (reopenShownFolder && treeBorrowed_ && TreeView != nullptr && !shownFolder_.empty()) {
    TreeView->OnChange = nullptr;  // going back reseeds nothing
    TreeView->SetExpansionState(shownFolder_, shownMapped_, shownMappedName_);
  }
  struct Back {
    QWidget* w;
    QWidget* parent;
    int index;
  };
  std::vector<Back> back;
  if (treeBorrowed_ && TreeView != nullptr) back.push_back({TreeView, treeParent_, treeParentIndex_});
  if (toolBarBorrowed_ && TreeToolBar != nullptr) back.push_back({TreeToolBar, toolBarParent_, toolBarParentIndex_});
  // Lower positions go first because each index counts the widgets before it. With the tool bar at
  // 0 and the tree at 1, the tree's index is right once the tool bar is back.
  std::sort(back.begin(), back.end(), [](const Back& a, const Back& b) { return a.index < b.index; });
  for (const Back& b : back) {
    auto* box = b.parent != nullptr ? qobject_cast<QBoxLayout*>(b.parent->layout()) : nullptr;
    // The tree gets stretch 1 to take the spare room, the tool bar 0. Without a recorded position
    // the widget just gets its old parent again.
    if (box != nullptr && b.index >= 0)
      box->insertWidget(b.index, b.w, b.w == TreeView ? 1 : 0);
    else
      b.w->setParent(b.parent);
    // Giving a widget a new parent hides it in Qt, so it has to be shown again.
    b.w->show();
  }
  if (treeBorrowed_ && TreeView != nullptr) {
    // Put back after the folder was reopened and the widgets were moved, so neither step runs the
    // owner's handlers.
    TreeView->OnChange = treeOnChange_;
    TreeView->OnDblClick = treeOnDblClick_;
  }
  // Cleared last, since the steps above still test them; from here on the dialog no longer touches
  // either widget.
  treeBorrowed_ = false;
  toolBarBorrowed_ = false;
}

}  // namespace talmik7
