/*
 * Lets the user edit, for each analog input, a name, a logging choice and a table that turns volts
 * into display values. Showing the dialog loads the inputs into Channels, and the widgets hold
 * just one of them at a time, the one CurrentTab names. Leaving a tab or pressing OK checks the
 * widgets and copies them back into Channels, and OK then writes the whole list through the table
 * store; Cancel writes nothing there. Sensor files go in and out through the current channel,
 * while the sensor helper works out a two-point line and puts it into the grid alone.
 */
#include "setup/AnalogConfig.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <cmath>
#include <system_error>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// Number of tabs offered when the hardware list is missing or names no analog channel, so the
// inputs can still be set up.
constexpr int kInputsWithoutList = 4;
// Logging flags this dialog writes: off, and logged through a table.
constexpr std::uint8_t kNotLogged = 0, kLoggedWithTable = 3;
// Goes in front of the caption of a field that failed the check; the "Please correct" message
// quotes the same two characters, so the two must change together.
constexpr const char* kMarks = "**";

QString FileFilter() {
  return Q(StrId(2230, "Quendal Analog Config Files") + " (*.ana);;" + StrId(1545, "All Files") + " (*)");
}

// Checking and storing both read cells through this, so a text the check accepts is read the same
// way when it is stored.
bool CellNumber(const std::string& text, double& out) { return TryStrToFloat(text, out); }

}  // namespace

// The decimals follow the larger magnitude of the column's two ends, so a whole column is written
// alike: with ends 0 and 150 the value 37.4 becomes "37", with ends 0 and 5 the value 2.5 becomes
// "2.50". StoreChannel reads these texts back, so the format also sets the precision of what it
// stores.
std::string FormatTableValue(double value, double first, double last) {
  // Dashes appear just for a value inside a table whose ends are both finite. If an end itself is
  // not finite, each such value gives an empty cell.
  if (!std::isfinite(value)) return std::isfinite(first) && std::isfinite(last) ? "---" : "";
  // Without two finite ends there is no column range to go by, and the value picks its own format.
  const double m = std::isfinite(first) && std::isfinite(last) ? std::max(std::fabs(first), std::fabs(last)) : value;
  return FormatFloat(m >= 100.0 ? "0" : (m >= 10.0 ? "0.0" : "0.00"), value);
}

// The tab's position, counted from 0, serves as the channel's instance, and the id built from it
// is written as decimal text. Load and Store share this name, so changing it would cut the dialog
// off from tables already stored.
std::string AnalogInputName(int tab) {
  return std::to_string(ChannelType::Make(ChannelType::Analog, static_cast<std::uint32_t>(tab)).Value());
}

bool TAnalogTableSettings::Load(int tab, AnalogChannel& channel) {
  return channel.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, AnalogInputName(tab));
}

// Writes the table and the logging choice separately. The choice is written even when the table
// failed, and the result is true only if both went through.
bool TAnalogTableSettings::Store(int tab, const AnalogChannel& channel) {
  const std::string id = AnalogInputName(tab);
  const bool table = channel.SaveToRegistry(AnalogChannel::kAuxiliaryKey, id);
  // Carries the outcome of OpenKey out of the callback, which returns nothing: a key that did not
  // open has to count as a failure whatever WriteSettings reports.
  bool opened = false;
  const bool checked = platform::WriteSettings([&](platform::Registry& reg) {
    opened = reg.OpenKey(AnalogChannel::kAuxiliaryKey, true);
    // The acquisition library's name for the choice: "ChannelChecked33".
    if (opened) reg.WriteBool("ChannelChecked" + id, channel.logging != 0);
  });
  return table && checked && opened;
}

// ---------------------------------------------------------------------------
// The sensor helper.

TFormSensorCalc::TFormSensorCalc(QWidget* owner) : QDialog(owner) {
  setObjectName("FormSensorCalc");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  resize(297, 214);
  auto* layout = new QVBoxLayout(this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setPlaceholderText(Q(StrId(2229, "Choose Type of Sensor")));
  layout->addWidget(ComboBox1);
  auto* panel = new QGroupBox(this);
  auto* form = new QFormLayout(panel);
  Label5 = new QLabel(panel);
  Label5->setAlignment(Qt::AlignCenter);
  form->addRow(Label5);
  // Takes the pointers by reference because it fills the label and edit members themselves; they
  // are unset until their row has been made.
  const auto row = [&](QLabel*& label, QLineEdit*& edit, const char* name) {
    label = new QLabel(panel);
    edit = new QLineEdit(panel);
    edit->setObjectName(name);
    form->addRow(label, edit);
  };
  row(Label1, EditSlope, "EditSlope");
  row(Label2, EditMinVoltage, "EditMinVoltage");
  row(Label3, EditMaxVoltage, "EditMaxVoltage");
  row(Label4, EditZeroCrossing, "EditZeroCrossing");
  layout->addWidget(panel);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  XiButton1 = new QPushButton(this);
  XiButton1->setObjectName("XiButton1");
  XiButton1->setDefault(true);
  XiButton2 = new QPushButton(this);
  XiButton2->setObjectName("XiButton2");
  buttons->addWidget(XiButton1);
  buttons->addWidget(XiButton2);
  layout->addLayout(buttons);
  // Items are added in the order of kSensorPresets, and ComboBox1Change uses the item's index to
  // find the preset, so the list must not be sorted or given extra items in front.
  for (const TSensorPreset& p : kSensorPresets) ComboBox1->addItem(p.name);
  // No preset is chosen at first, which leaves the placeholder text showing. The signal is
  // connected only further down, so the handler is called by hand to bring the fields into line.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1Change();
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(XiButton1, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(XiButton2, &QPushButton::clicked, this, [this] { reject(); });
}

void TFormSensorCalc::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormSensorCalc::FormShow() {
  setWindowTitle(Q(StrId(1652, "Analog Sensor Helper")));
  Label1->setText(Q(StrId(1653, "Slope") + " (display units/v):"));
  Label2->setText(Q(StrId(1654, "Min Voltage:")));
  Label3->setText(Q(StrId(1655, "Max Voltage:")));
  Label4->setText(Q(StrId(1656, "Voltage at Zero Display:")));
  Label5->setText(Q("- " + StrId(1657, "Sensor Info") + " -"));
  XiButton1->setText(Q(StrId(1, "OK")));
  XiButton2->setText(Q(StrId(2, "Cancel")));
}

void TFormSensorCalc::ComboBox1Change() {
  const int i = ComboBox1->currentIndex();
  // Index -1 means that no sensor is chosen; the fields are then emptied rather than left with an
  // earlier preset's numbers.
  if (i < 0 || static_cast<std::size_t>(i) >= kSensorPresets.size()) {
    for (QLineEdit* e : {EditSlope, EditMinVoltage, EditMaxVoltage, EditZeroCrossing}) e->clear();
    return;
  }
  const TSensorPreset& p = kSensorPresets[static_cast<std::size_t>(i)];
  // The texts are what ButtonOKClick reads, so a preset takes part in the calculation with the two
  // decimals shown here.
  EditSlope->setText(Q(FormatFloat("0.00", p.slope)));
  EditMinVoltage->setText(Q(FormatFloat("0.00", p.minVoltage)));
  EditMaxVoltage->setText(Q(FormatFloat("0.00", p.maxVoltage)));
  EditZeroCrossing->setText(Q(FormatFloat("0.00", p.zeroVoltage)));
}

// Turns the four fields into a two-point table for the caller to fetch from Volts, Values and
// Count once the dialog is accepted.
void TFormSensorCalc::ButtonOKClick() {
  double slope = 0.0, zero = 0.0, min = 0.0, max = 0.0;
  // The fields are read in this order and the first bad one ends the loop, so the fields after it
  // keep the colour of an earlier press until they are reached.
  for (auto [edit, out] : {std::pair{EditSlope, &slope}, std::pair{EditZeroCrossing, &zero},
                           std::pair{EditMinVoltage, &min}, std::pair{EditMaxVoltage, &max}}) {
    // A field that is no number is marked and keeps the helper open.
    const bool bad = !TryStrToFloat(S(edit->text()), *out);
    // The empty style sheet takes away the red of an earlier press once the field reads as a
    // number.
    edit->setStyleSheet(bad ? "background-color: red;" : "");
    if (bad) {
      edit->setFocus();
      return;
    }
  }
  // The difference and the product are worked out in the wider type and narrowed to float once, at
  // the end.
  const long double s = slope, z = zero;
  Volts = {static_cast<float>(min), static_cast<float>(max)};
  // A straight line through the zero voltage: value = (volts - zero) * slope. With slope 10, zero
  // at 0.5 V and a range of 0 to 5 V, the ends become -5 and 45.
  Values = {static_cast<float>((static_cast<long double>(min) - z) * s),
            static_cast<float>((static_cast<long double>(max) - z) * s)};
  // TakeHelperResult reads this many entries of both arrays, so it must match the number filled
  // above.
  Count = 2;
  accept();
}

// ---------------------------------------------------------------------------
// The dialog.

TFormAnalogConfig::TFormAnalogConfig(TAnalogTableStore& tables, QWidget* owner) : QDialog(owner), tables_(tables) {
  setObjectName("FormAnalogConfig");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  if (QFont font; LanguageFormFont(font)) setFont(font);
  resize(348, 267);
  auto* layout = new QVBoxLayout(this);
  TabControlChannels = new QTabBar(this);
  TabControlChannels->setObjectName("TabControlChannels");
  TabControlChannels->setExpanding(false);
  layout->addWidget(TabControlChannels);
  CheckBoxEnabled = new QCheckBox(this);
  CheckBoxEnabled->setObjectName("CheckBoxEnabled");
  layout->addWidget(CheckBoxEnabled);
  ConversionGroupBox = new QGroupBox(this);
  ConversionGroupBox->setObjectName("ConversionGroupBox");
  auto* group = new QGridLayout(ConversionGroupBox);
  NameLabel = new QLabel(ConversionGroupBox);
  NameLabel->setObjectName("NameLabel");
  NameEdit = new QLineEdit(ConversionGroupBox);
  NameEdit->setObjectName("NameEdit");
  NameEdit->setMaxLength(static_cast<int>(AnalogChannel::kNameSize));
  // Column 0 holds the voltage and column 1 the display value; the code that fills, checks and
  // stores the grid relies on this order.
  StringGrid1 = new QTableWidget(1, 2, ConversionGroupBox);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  AddRow1 = PopupMenu1->addAction(Q(StrId(2224, "Add Row")));
  AddRow1->setObjectName("AddRow1");
  RemoveRow1 = PopupMenu1->addAction(Q(StrId(2225, "Remove Row")));
  RemoveRow1->setObjectName("RemoveRow1");
  ButtonLoadSensor = new QPushButton(Q(StrId(2226, "Load Sensor Table")), ConversionGroupBox);
  ButtonLoadSensor->setObjectName("ButtonLoadSensor");
  ButtonSaveSensor = new QPushButton(Q(StrId(2227, "Save Sensor Table")), ConversionGroupBox);
  ButtonSaveSensor->setObjectName("ButtonSaveSensor");
  ButtonSensorHelper = new QPushButton(Q(StrId(2228, "Sensor Helper")), ConversionGroupBox);
  ButtonSensorHelper->setObjectName("ButtonSensorHelper");
  group->addWidget(NameLabel, 0, 0);
  group->addWidget(NameEdit, 0, 1);
  group->addWidget(StringGrid1, 1, 0, 3, 2);
  group->addWidget(ButtonLoadSensor, 1, 2);
  group->addWidget(ButtonSaveSensor, 2, 2);
  group->addWidget(ButtonSensorHelper, 3, 2);
  layout->addWidget(ConversionGroupBox, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonOK = new QPushButton(this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(this);
  ButtonCancel->setObjectName("ButtonCancel");
  // Qt makes a dialog's push buttons auto-default, so one with the focus would take over Enter.
  // Switching that off here leaves ButtonOK as the default.
  for (QPushButton* b : {ButtonLoadSensor, ButtonSaveSensor, ButtonSensorHelper, ButtonCancel})
    b->setAutoDefault(false);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  // The signal comes after the bar has already moved, while CurrentTab still names the tab being
  // left. That channel is checked and stored first, and only then is the new one shown.
  connect(TabControlChannels, &QTabBar::currentChanged, this, [this](int tab) {
    if (tabGuard_ > 0) return;
    if (TabControlChannelsChanging()) {
      TabControlChannelsChange(tab);
    } else {
      // Moving the bar back emits the same signal again. Without the guard the check would run a
      // second time and show its message twice.
      ++tabGuard_;
      TabControlChannels->setCurrentIndex(CurrentTab);
      --tabGuard_;
    }
  });
  connect(CheckBoxEnabled, &QCheckBox::clicked, this, [this] { CheckBoxEnabledClick(); });
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Runs before the menu opens, so that Remove Row is enabled or greyed for the present number
    // of rows.
    PopupMenu1Popup();
    // For a scroll area such as this grid, Qt gives the position relative to the viewport, not to
    // the whole widget.
    PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(AddRow1, &QAction::triggered, this, [this] { AddRow1Click(); });
  connect(RemoveRow1, &QAction::triggered, this, [this] { RemoveRow1Click(); });
  connect(ButtonLoadSensor, &QPushButton::clicked, this, [this] { ButtonLoadSensorClick(); });
  connect(ButtonSaveSensor, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  connect(ButtonSensorHelper, &QPushButton::clicked, this, [this] { ButtonHelperClick(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TFormAnalogConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Rebuilds the tabs and loads the channels again on each showing, so edits left from a cancelled
// showing are dropped.
void TFormAnalogConfig::FormShow() {
  setWindowTitle(Q(StrId(1640, "Analog Configuration")));
  CheckBoxEnabled->setText(Q(StrId(2223, "Enable logging on this channel")));
  NameLabel->setText(Q(StrId(1644, "Display Name:")));
  ButtonOK->setText(Q(StrId(1, "OK")));
  ButtonCancel->setText(Q(StrId(2, "Cancel")));
  ConversionGroupBox->setTitle(Q(StrId(1647, "Conversion")));

  // Removing and adding tabs changes the current index and emits currentChanged. Unguarded, that
  // would store the widgets' old contents into Channels in the middle of the rebuild.
  ++tabGuard_;
  while (TabControlChannels->count() > 0) TabControlChannels->removeTab(0);
  const char* analog = GetChannelString(ChannelType::Analog, 0);
  // Only the first entry of the hardware list is searched for analog channels.
  if (Record != nullptr && !Record->hardwareList.empty() && Record->hardwareList.front()) {
    for (const auto& ch : Record->hardwareList.front()->channels) {
      if (ChannelType::Of(ch->id) != ChannelType::Analog) continue;
      // Instances count from 0 and captions from 1: instance 0 gets the number 1.
      TabControlChannels->addTab(
          Q(std::string(analog ? analog : "") + " " + std::to_string(ChannelType::InstanceOf(ch->id) + 1)));
    }
  }
  if (TabControlChannels->count() == 0) {
    for (int i = 1; i <= kInputsWithoutList; ++i)
      TabControlChannels->addTab(Q(std::string(analog ? analog : "") + " " + std::to_string(i)));
  }
  // One channel for each tab, at the same index; the rest of the dialog uses a tab's number
  // directly as an index into Channels.
  Channels.assign(static_cast<std::size_t>(TabControlChannels->count()), AnalogChannel());
  for (std::size_t i = 0; i < Channels.size(); ++i) {
    AnalogChannel& c = Channels[i];
    // A table missing or unreadable gives an empty channel that is not logged.
    if (!tables_.Load(static_cast<int>(i), c)) {
      c = AnalogChannel();
      c.logging = kNotLogged;
    }
    // ValidateFields refuses an empty name, so an unnamed channel takes its tab's caption. OK then
    // stores that caption as its name.
    if (c.name.empty()) c.name = S(TabControlChannels->tabText(static_cast<int>(i)));
  }
  CurrentTab = 0;
  TabControlChannels->setCurrentIndex(0);
  // Nothing was shown while the guard was up, so the first channel is put into the widgets by hand
  // below.
  --tabGuard_;
  ShowChannel(0);
}

void TFormAnalogConfig::SetHeaders(bool voltageBad, bool valueBad) {
  StringGrid1->setHorizontalHeaderLabels({Q((voltageBad ? kMarks : "") + StrId(1645, "Voltage:")),
                                          Q((valueBad ? kMarks : "") + StrId(1646, "Display Value:"))});
}

void TFormAnalogConfig::ShowChannel(int tab) {
  StringGrid1->clearContents();
  // One empty row stays for a channel without a table, so there is a place to type the first
  // point.
  StringGrid1->setRowCount(1);
  if (Channels.empty() || tab < 0 || static_cast<std::size_t>(tab) >= Channels.size()) return;
  SetHeaders(false, false);
  const AnalogChannel& c = Channels[static_cast<std::size_t>(tab)];
  CheckBoxEnabled->setChecked(c.logging != 0);
  // Setting the check box from code does not emit clicked, so the handler is called to enable or
  // grey the fields for this channel.
  CheckBoxEnabledClick();
  NameEdit->setText(Q(c.name));
  // A channel with logging 2 is shown with its table as well, but StoreChannel writes it back as
  // kLoggedWithTable if it is still ticked.
  if ((c.logging == 2 || c.logging == 3) && c.GetCount() > 0) {
    const auto& v = c.Volts();
    const auto& d = c.Values();
    StringGrid1->setRowCount(static_cast<int>(v.size()));
    // The display values are read with the voltages' index, so both arrays must have the same
    // length.
    for (std::size_t r = 0; r < v.size(); ++r) {
      StringGrid1->setItem(static_cast<int>(r), 0,
                           new QTableWidgetItem(Q(FormatTableValue(v[r], v.front(), v.back()))));
      StringGrid1->setItem(static_cast<int>(r), 1,
                           new QTableWidgetItem(Q(FormatTableValue(d[r], d.front(), d.back()))));
    }
  }
}

std::string TFormAnalogConfig::Cell(int row, int column) const {
  // Qt returns null for a cell that was never given an item, as in a row just added; it counts as
  // empty text.
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? S(item->text()) : std::string();
}

// Copies the widgets into Channels, in memory only. Callers run ValidateFields first, because the
// results of reading the cells are not looked at here.
void TFormAnalogConfig::StoreChannel(int tab) {
  if (Channels.empty() || tab < 0 || static_cast<std::size_t>(tab) >= Channels.size()) return;
  AnalogChannel& c = Channels[static_cast<std::size_t>(tab)];
  c.name = S(NameEdit->text());
  // An input that is not logged loses its table, so returning to its tab later shows a single
  // empty row. Its name is kept.
  if (!CheckBoxEnabled->isChecked()) {
    c.logging = kNotLogged;
    c.SetTable(0, nullptr, nullptr);
    return;
  }
  c.logging = kLoggedWithTable;
  std::vector<float> volts, values;
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    double v = 0.0, d = 0.0;
    CellNumber(Cell(r, 0), v);
    CellNumber(Cell(r, 1), d);
    volts.push_back(static_cast<float>(v));
    values.push_back(static_cast<float>(d));
  }
  c.SetTable(static_cast<std::uint16_t>(volts.size()), volts.data(), values.data());
}

// Goes through all the fields instead of stopping at the first bad one, so the marks show
// everything to correct at once and those of corrected fields go away.
bool TFormAnalogConfig::ValidateFields() {
  bool valid = true;
  const bool nameBad = NameEdit->text().isEmpty();
  NameLabel->setText(Q((nameBad ? kMarks : "") + StrId(1644, "Display Name:")));
  NameEdit->setStyleSheet(nameBad ? "background-color: red;" : "");
  valid = !nameBad;
  // The table matters only for a logged input, but the name must be filled in either way.
  if (!CheckBoxEnabled->isChecked()) return valid;
  bool voltageBad = false, valueBad = false;
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    double v = 0.0, d = 0.0;
    // Both limits are themselves allowed. One bad cell marks the column's header, which does not
    // tell the row.
    if (!CellNumber(Cell(r, 0), v) || v < kMinVoltage || v > kMaxVoltage) voltageBad = true;
    if (!CellNumber(Cell(r, 1), d)) valueBad = true;
  }
  SetHeaders(voltageBad, valueBad);
  return valid && !voltageBad && !valueBad;
}

// False means that the tab must not be left; the signal handler then moves the bar back to
// CurrentTab.
bool TFormAnalogConfig::TabControlChannelsChanging() {
  if (!ValidateFields()) {
    platform::ShowMessage(StrId(1648, "Please correct the data in the fields marked with a '**'."));
    return false;
  }
  StoreChannel(CurrentTab);
  return true;
}

void TFormAnalogConfig::TabControlChannelsChange(int tab) {
  // May change only after the channel being left has been stored, since StoreChannel is told by
  // CurrentTab where the widgets' contents belong.
  CurrentTab = static_cast<std::uint16_t>(tab);
  ShowChannel(tab);
}

void TFormAnalogConfig::ButtonOKClick() {
  if (!ValidateFields()) {
    platform::ShowMessage(StrId(1648, "Please correct the data in the fields marked with a '**'."));
    return;
  }
  // Only the tab on screen still has to be copied; the others were stored when they were left.
  // Tabs never opened are written as FormShow set them up.
  StoreChannel(CurrentTab);
  bool stored = true;
  // A failure does not stop the loop, so the remaining inputs still get their chance, and the user
  // sees one message for them all.
  for (std::size_t i = 0; i < Channels.size(); ++i)
    if (!tables_.Store(static_cast<int>(i), Channels[i])) stored = false;
  if (!stored) platform::ShowMessage(StrId(2222, "The analog settings were not all stored."));
  // What was stored is in use from now on; the dialog closes either way.
  accept();
}

void TFormAnalogConfig::LoadSensorFile(const std::string& path) {
  // Also covers a dialog without channels, where CurrentTab 0 is not below the size 0.
  if (CurrentTab >= Channels.size()) return;
  AnalogChannel& c = Channels[CurrentTab];
  try {
    // A plain false empties the channel's table without a message; only a system error is
    // reported, with its reason.
    if (!c.LoadFromFile(path)) c.SetTable(0, nullptr, nullptr);
  } catch (const std::system_error& e) {
    platform::ShowMessage(StrId(2221, "The sensor table could not be read:") + " " + path + ": " + e.code().message());
  }
  // Fills the widgets from Channels after a failure too, so anything typed since the channel was
  // last stored is replaced.
  ShowChannel(CurrentTab);
}

void TFormAnalogConfig::SaveSensorFile(const std::string& path) {
  if (CurrentTab >= Channels.size()) return;
  bool ok = false;
  std::string why;
  try {
    // Can fail in two ways: by returning false, when the message names just the path, or by
    // throwing, when the system's reason is added.
    ok = Channels[CurrentTab].SaveToFile(path);
  } catch (const std::system_error& e) {
    why = ": " + e.code().message();
  }
  if (!ok) platform::ShowMessage(StrId(2220, "The sensor table was not saved:") + " " + path + why);
}

void TFormAnalogConfig::ButtonLoadSensorClick() {
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(FileFilter());
  dialog.setDefaultSuffix("ana");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadSensorFile(S(dialog.selectedFiles().first()));
}

void TFormAnalogConfig::ButtonSaveClick() {
  // A bad field is marked here without the message box that OK and a tab change show.
  if (!ValidateFields()) return;
  // SaveSensorFile writes from Channels, not from the grid, so the edits must be copied first.
  // They stay there even if the file dialog is then cancelled.
  StoreChannel(CurrentTab);
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(FileFilter());
  dialog.setDefaultSuffix("ana");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveSensorFile(S(dialog.selectedFiles().first()));
}

// Replaces the whole grid but leaves Channels alone; the points reach the channel with the next
// StoreChannel.
void TFormAnalogConfig::TakeHelperResult(const TFormSensorCalc& helper) {
  StringGrid1->clearContents();
  StringGrid1->setRowCount(helper.Count);
  for (int r = 0; r < helper.Count; ++r) {
    const auto i = static_cast<std::size_t>(r);
    StringGrid1->setItem(r, 0, new QTableWidgetItem(Q(FormatFloat("0.00", helper.Volts[i]))));
    StringGrid1->setItem(r, 1, new QTableWidgetItem(Q(FormatFloat("0.00", helper.Values[i]))));
  }
}

void TFormAnalogConfig::ButtonHelperClick() {
  TFormSensorCalc helper(this);
  // The result has to be read while the helper still exists, and a cancelled helper leaves the
  // grid as it was.
  if (helper.exec() == QDialog::Accepted) TakeHelperResult(helper);
}

// Greys the name, the grid and the sensor buttons of an input that is not logged. The tabs, OK and
// Cancel stay usable.
void TFormAnalogConfig::CheckBoxEnabledClick() {
  const bool on = CheckBoxEnabled->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{NameEdit, StringGrid1, ButtonLoadSensor, ButtonSaveSensor, ButtonSensorHelper})
    w->setEnabled(on);
}

void TFormAnalogConfig::AddRow1Click() { StringGrid1->setRowCount(StringGrid1->rowCount() + 1); }

// Takes away the last row, wherever the menu was opened, and keeps at least one.
void TFormAnalogConfig::RemoveRow1Click() {
  if (StringGrid1->rowCount() > 1) StringGrid1->setRowCount(StringGrid1->rowCount() - 1);
}

// Uses the same limit as RemoveRow1Click, so the entry is greyed exactly when it would do nothing.
void TFormAnalogConfig::PopupMenu1Popup() { RemoveRow1->setEnabled(StringGrid1->rowCount() > 1); }

}  // namespace talmik7
