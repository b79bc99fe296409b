/*
 * Builds and runs the modal dialog that edits the brake settings. Showing it loads the captions,
 * the registry settings, the gains and, when a board was handed over, the board's own values. The
 * three gain edits serve four brakes in turn: gains_ holds all of them, shownIndex_ tells whose
 * numbers are on screen, and the edits must be taken back into gains_ before another brake is
 * shown or the gains are saved. OK checks the fields, then writes the registry, then the board.
 * SetBoard and SetRegistryKey have to be called before the dialog is shown, because the loading
 * happens at that moment.
 */
#include "breakout/FormThetaConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "Registry.h"
#include "UserPrompt.h"
#include "breakout/ThetaAcqSysType.h"

namespace talmik7 {

namespace {

// Index order P, I, D. The letters below, the columns of gains_ and the entries of gainFields_
// follow the same order, so a change here has to be made in all of them.
constexpr double kGainDefaults[3] = {ThetaAcqSysType::kDefaultP, ThetaAcqSysType::kDefaultI,
                                     ThetaAcqSysType::kDefaultD};
constexpr char kGainLetters[3] = {'P', 'I', 'D'};
constexpr const char* kNoValueText = "----";
// Board values come back from their shown form (value x 0.005 and so on) by
// the inverse scale; this much is added so that a decimal text that stands
// for a whole value a hair below it still gives that value.
constexpr double kWholeSlack = 1e-7;

// The text of a string id through the program's callback, else the English text.
QString StrId(int id, const char* english) {
  // The callback is read afresh for each text, so one set after the dialog was built still takes
  // effect. An id for which it returns null falls back to the English text.
  TStrCallBack callback = ThetaAcqSysType::StrCallBack();
  const char* text = callback != nullptr ? callback(id) : nullptr;
  return QString::fromUtf8(text != nullptr ? text : english);
}

QFrame* Panel(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  return frame;
}

QLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Fifteen significant digits keep binary rounding noise out of the edits: 200 x 0.005 shows as 1.
// The text has a decimal point whatever the locale.
QString Number(double value) { return QString::number(value, 'g', 15); }

}  // namespace

// Builds the widgets with English texts and placeholders only. Settings and board values come in
// FormShow, since neither the board nor the key is known yet.
TFormThetaConfig::TFormThetaConfig(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowTitle("Advanced Brake Controller");

  PanelInfo = Panel(this);
  LabelnfoCaption = Caption("Braking Information", PanelInfo);
  LabelHWCaption = new QLabel("Hardware Version:", PanelInfo);
  LabelHWVersion = new QLabel(kNoValueText, PanelInfo);
  LabelSWCaption = new QLabel("Firmware Version:", PanelInfo);
  LabelSWVersion = new QLabel(kNoValueText, PanelInfo);
  LabelAirBrakeCaption = new QLabel("Air Brake Connected:", PanelInfo);
  LabelAirBrakeValue = new QLabel(kNoValueText, PanelInfo);
  LabelLoadBrakeCaption = new QLabel("Load Control Brakes:", PanelInfo);
  LabelBrake1 = new QLabel(kNoValueText, PanelInfo);
  LabelBrake2 = new QLabel(PanelInfo);
  LabelBrake3 = new QLabel(PanelInfo);
  LabelBrake4 = new QLabel(PanelInfo);
  auto* info = new QGridLayout(PanelInfo);
  info->setContentsMargins(8, 6, 8, 6);
  info->setVerticalSpacing(3);
  info->addWidget(LabelnfoCaption, 0, 0, 1, 3);
  info->addWidget(LabelHWCaption, 1, 0);
  info->addWidget(LabelHWVersion, 1, 1, 1, 2);
  info->addWidget(LabelSWCaption, 2, 0);
  info->addWidget(LabelSWVersion, 2, 1, 1, 2);
  info->addWidget(LabelAirBrakeCaption, 3, 0);
  info->addWidget(LabelAirBrakeValue, 3, 1, 1, 2);
  info->addWidget(LabelLoadBrakeCaption, 4, 0);
  info->addWidget(LabelBrake1, 4, 1, 1, 2);
  info->addWidget(LabelBrake2, 5, 1, 1, 2);
  info->addWidget(LabelBrake3, 6, 1, 1, 2);
  info->addWidget(LabelBrake4, 7, 1, 1, 2);
  info->setColumnStretch(2, 1);

  PanelConfig = Panel(this);
  LabelConfigCaption = Caption("Braking Configuration", PanelConfig);
  CheckBoxGaugesTied = new QCheckBox("Gauges Tied", PanelConfig);
  CheckBoxBalance = new QCheckBox("Speed Balance", PanelConfig);
  LabelSpeed = new QLabel("Speed Channel:", PanelConfig);
  ComboBoxSpeed = new QComboBox(PanelConfig);
  ProportionalLabel = new QLabel("Proportional:", PanelConfig);
  EditCoefP = new QLineEdit(PanelConfig);
  IntegralLabel = new QLabel("Integral:", PanelConfig);
  EditCoefI = new QLineEdit(PanelConfig);
  DifferentialLabel = new QLabel("Differential:", PanelConfig);
  EditCoefD = new QLineEdit(PanelConfig);
  auto* config = new QGridLayout(PanelConfig);
  config->setContentsMargins(8, 6, 8, 6);
  config->setVerticalSpacing(4);
  config->addWidget(LabelConfigCaption, 0, 0, 1, 2);
  config->addWidget(CheckBoxGaugesTied, 1, 0, 1, 2);
  config->addWidget(CheckBoxBalance, 2, 0, 1, 2);
  config->addWidget(LabelSpeed, 3, 0);
  config->addWidget(ComboBoxSpeed, 3, 1);
  config->addWidget(ProportionalLabel, 4, 0);
  config->addWidget(EditCoefP, 4, 1);
  config->addWidget(IntegralLabel, 5, 0);
  config->addWidget(EditCoefI, 5, 1);
  config->addWidget(DifferentialLabel, 6, 0);
  config->addWidget(EditCoefD, 6, 1);
  config->setColumnStretch(1, 1);

  PanelAdvanced = Panel(this);
  LabelHysteresis = new QLabel("Hysteresis:", PanelAdvanced);
  EditHysteresis = new QLineEdit(PanelAdvanced);
  LabelSlope = new QLabel("Slope:", PanelAdvanced);
  EditSlope = new QLineEdit(PanelAdvanced);
  LabelMaxSpeedDiff = new QLabel("Max. Speed Differential:", PanelAdvanced);
  EditMaxSpeedDiff = new QLineEdit(PanelAdvanced);
  LabelBrakeDelay = new QLabel("Air Brake Delay:", PanelAdvanced);
  EditBrakeDelay = new QLineEdit(PanelAdvanced);
  auto* advanced = new QGridLayout(PanelAdvanced);
  const std::pair<QLabel*, QLineEdit*> rows[] = {{LabelHysteresis, EditHysteresis},
                                                 {LabelSlope, EditSlope},
                                                 {LabelMaxSpeedDiff, EditMaxSpeedDiff},
                                                 {LabelBrakeDelay, EditBrakeDelay}};
  // Same order as the rows above. The scale lists in Validate and ButtonOKClick rely on it too:
  // three values on the speed scale, then the delay.
  const char* units[] = {"mph", "", "mph", "s"};
  for (int r = 0; r < 4; ++r) {
    advanced->addWidget(rows[r].first, r, 0);
    advanced->addWidget(rows[r].second, r, 1);
    advanced->addWidget(new QLabel(units[r], PanelAdvanced), r, 2);
  }
  // Hidden, yet still in use: FormShow fills these edits from the board, and OK converts their
  // texts and sends them back.
  PanelAdvanced->hide();

  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);

  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(8, 8, 8, 8);
  form->addWidget(PanelInfo);
  form->addWidget(PanelConfig);
  form->addWidget(PanelAdvanced);
  form->addStretch(1);
  form->addLayout(buttons);
  setFixedSize(kClientWidth, kClientHeight);

  // The normal captions of the gain labels stay empty here because FormShow may translate the
  // labels first and then copies their texts. The advanced captions are not translated, so theirs
  // are given at once.
  gainFields_ = {Field{EditCoefP, ProportionalLabel, {}}, Field{EditCoefI, IntegralLabel, {}},
                 Field{EditCoefD, DifferentialLabel, {}}};
  advancedFields_ = {Field{EditHysteresis, LabelHysteresis, "Hysteresis:"}, Field{EditSlope, LabelSlope, "Slope:"},
                     Field{EditMaxSpeedDiff, LabelMaxSpeedDiff, "Max. Speed Differential:"},
                     Field{EditBrakeDelay, LabelBrakeDelay, "Air Brake Delay:"}};

  connect(ButtonOK, &QPushButton::clicked, this, &TFormThetaConfig::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormThetaConfig::ButtonCancelClick);
  // toggled also fires when code changes a box, so setChecked in FormShow runs these two handlers
  // as well. The combo box uses activated, which only a choice by the user raises.
  connect(CheckBoxBalance, &QCheckBox::toggled, this, &TFormThetaConfig::CheckBoxBalanceClick);
  connect(CheckBoxGaugesTied, &QCheckBox::toggled, this, &TFormThetaConfig::CheckBoxGaugesTiedClick);
  connect(ComboBoxSpeed, &QComboBox::activated, this, &TFormThetaConfig::ComboBoxSpeedSelect);
}

// The widgets belong to their Qt parents and go with them, and the board is only borrowed, so
// there is nothing to delete by hand.
TFormThetaConfig::~TFormThetaConfig() = default;

// Without an owner, or with one that is a child widget, the dialog stays where the window system
// puts it. An owner at left 100 and 1000 wide puts this 328 wide dialog at 100 + (1000 - 328) / 2
// = 436.
void TFormThetaConfig::PlaceOver(QWidget* owner) {
  if (owner == nullptr || !owner->isWindow()) return;
  const QRect o = owner->frameGeometry();
  move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
}

void TFormThetaConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Loading again then would throw away what the user has typed.
  if (!event->spontaneous()) FormShow();
}

// Loads everything the dialog shows, in an order that matters: captions before their texts are
// remembered, the registry before the boxes, the gains before the first brake is shown, and the
// board last because the method ends early without one.
void TFormThetaConfig::FormShow() {
  if (ThetaAcqSysType::StrCallBack() != nullptr) {
    setWindowTitle(StrId(1840, "Advanced Brake Controller"));
    LabelnfoCaption->setText(StrId(1841, "Braking Information"));
    LabelHWCaption->setText(StrId(1842, "Hardware Version:"));
    LabelSWCaption->setText(StrId(1843, "Firmware Version:"));
    LabelAirBrakeCaption->setText(StrId(1844, "Air Brake Connected:"));
    LabelLoadBrakeCaption->setText(StrId(1845, "Load Control Brakes:"));
    LabelConfigCaption->setText(StrId(1846, "Braking Configuration"));
    CheckBoxGaugesTied->setText(StrId(1847, "Gauges Tied"));
    CheckBoxBalance->setText(StrId(1848, "Speed Balance"));
    LabelSpeed->setText(StrId(1849, "Speed Channel:"));
    ProportionalLabel->setText(StrId(129, "Proportional:"));
    IntegralLabel->setText(StrId(130, "Integral:"));
    DifferentialLabel->setText(StrId(131, "Differential:"));
    ButtonOK->setText(StrId(1, "OK"));
    ButtonCancel->setText(StrId(2, "Cancel"));
  }
  // Taken after the translation, so that CheckField puts back the caption in the user's language
  // when it removes the error mark.
  for (Field& f : gainFields_) f.text = f.label->text();

  platform::Registry reg;
  // The current members are passed as defaults. With no key, or one that does not open, they stay
  // as they are.
  if (!key_.empty() && reg.OpenKeyReadOnly(key_)) {
    controlType_ = static_cast<std::int16_t>(reg.ReadInteger("ControlType", controlType_));
    gaugesTied_ = reg.ReadBool("GaugesTied", gaugesTied_);
  }
  // Setting a box from code runs its click handler when the state changes.
  const bool tied = gaugesTied_;
  // A change of this box runs CheckBoxBalanceClick, which may tick the tied box and so overwrite
  // gaugesTied_. The copy taken above carries the loaded choice past that to the next line.
  CheckBoxBalance->setChecked(controlType_ == 1);
  CheckBoxGaugesTied->setChecked(tied);
  // No handler runs when the box already had the wanted state, so the member is read back from the
  // box to keep the two equal in either case.
  gaugesTied_ = CheckBoxGaugesTied->isChecked();

  LoadGains(gains_.data(), kBrakes);
  {
    const QSignalBlocker block(ComboBoxSpeed);
    ComboBoxSpeed->clear();
    ComboBoxSpeed->addItems({"1", "2", "3", "4"});
    ComboBoxSpeed->setCurrentIndex(0);
  }
  // shownIndex_ must name the brake whose gains are in the edits, since TakeGains stores them
  // under it. It is therefore set together with the refilled combo box.
  shownIndex_ = 0;
  ShowGains(0);

  // The placeholders go in first, so values of an earlier showing don't remain when there is no
  // board or it does not answer.
  LabelHWVersion->setText(kNoValueText);
  LabelSWVersion->setText(kNoValueText);
  LabelAirBrakeValue->setText(kNoValueText);
  LabelBrake1->setText(kNoValueText);
  LabelBrake2->clear();
  LabelBrake3->clear();
  LabelBrake4->clear();
  // Without a board the dialog still works on the registry settings; just the board's values are
  // left out.
  if (board_ == nullptr) return;

  LabelHWVersion->setText(QString::number(board_->Info().hardwareVersion));
  LabelSWVersion->setText(QString::number(board_->Info().firmwareVersion));
  // Bits 0 to 3 stand for brakes 1 to 4, and the air brake has a bit of its own. A mask with bits
  // 0 and 2 set shows brakes 1 and 3 as enabled and 2 and 4 as not enabled.
  std::uint8_t mask = 0;
  if (board_->ReadBrakeMask(&mask) == 0) {
    LabelAirBrakeValue->setText((mask & ThetaAcqSysType::kAirBrakeBit) ? StrId(1852, "Yes") : StrId(1853, "No"));
    QLabel* brakes[kBrakes] = {LabelBrake1, LabelBrake2, LabelBrake3, LabelBrake4};
    for (int k = 0; k < kBrakes; ++k)
      brakes[k]->setText(QString("%1 - ").arg(k + 1) +
                         (((mask >> k) & 1) ? StrId(1850, "Enabled") : StrId(1851, "Not Enabled")));
  }
  ThetaAdvanced values{};
  if (board_->ReadAdvancedConfig(&values) == 0) {
    advanced_ = values;
    // From here on Validate checks the advanced edits too. Until a read has succeeded they may be
    // empty, and checking them would block OK.
    advancedRead_ = true;
    // Board units become shown units: 200 gives 1 mph on the speed scale, and a delay of 32000
    // gives 16 s.
    EditHysteresis->setText(Number(values[0] * kSpeedScale));
    EditSlope->setText(Number(values[1] * kSpeedScale));
    EditMaxSpeedDiff->setText(Number(values[2] * kSpeedScale));
    EditBrakeDelay->setText(Number(values[3] * kDelayScale));
  }
}

// Speed balance goes with tied gauges, so ticking it ticks the tied box and locks it. Unticking
// only unlocks that box and leaves its state alone.
void TFormThetaConfig::CheckBoxBalanceClick() {
  const bool balance = CheckBoxBalance->isChecked();
  controlType_ = balance ? 1 : 0;
  if (balance) CheckBoxGaugesTied->setChecked(true);
  CheckBoxGaugesTied->setEnabled(!balance);
}

void TFormThetaConfig::CheckBoxGaugesTiedClick() { gaugesTied_ = CheckBoxGaugesTied->isChecked(); }

// When this runs the combo box already shows the new brake while the edits still hold the old
// one's gains. They are therefore stored under shownIndex_ before it moves on. If a field is bad,
// the box goes back to the old brake, so the wrong text stays beside the brake it belongs to.
void TFormThetaConfig::ComboBoxSpeedSelect() {
  if (Validate()) {
    TakeGains(shownIndex_);
    shownIndex_ = ComboBoxSpeed->currentIndex();
    ShowGains(shownIndex_);
    return;
  }
  {
    const QSignalBlocker block(ComboBoxSpeed);
    ComboBoxSpeed->setCurrentIndex(shownIndex_);
  }
  platform::ShowMessage(StrId(1855, "Please correct the data in the fields marked with a '**'.").toStdString());
}

void TFormThetaConfig::LoadGains(std::array<double, 3>* gains, int count) {
  if (gains == nullptr) return;
  // Without the key the gains are the defaults the system itself uses, so
  // OK on a first showing stores what the brakes already run with.
  platform::Registry reg;
  const bool opened = !key_.empty() && reg.OpenKeyReadOnly(key_);
  for (int i = 0; i < count; ++i)
    for (int g = 0; g < 3; ++g)
      gains[i][static_cast<std::size_t>(g)] =
          opened ? reg.ReadFloat(ThetaAcqSysType::GainValueName(static_cast<std::uint32_t>(i), kGainLetters[g]),
                                 kGainDefaults[g])
                 : kGainDefaults[g];
}

// Writes no more than four brakes, whatever the count. A registry exception is not caught here;
// ButtonOKClick shows it.
void TFormThetaConfig::SaveGains(const std::array<double, 3>* gains, int count) {
  if (gains == nullptr || count == 0 || key_.empty()) return;
  platform::Registry reg;
  if (!reg.OpenKey(key_, true)) return;
  for (int i = 0; i < kBrakes && i < count; ++i)
    for (int g = 0; g < 3; ++g)
      reg.WriteFloat(ThetaAcqSysType::GainValueName(static_cast<std::uint32_t>(i), kGainLetters[g]),
                     gains[i][static_cast<std::size_t>(g)]);
}

void TFormThetaConfig::ShowGains(int index) {
  if (index < 0 || index >= kBrakes) return;
  for (std::size_t g = 0; g < 3; ++g) gainFields_[g].edit->setText(Number(gains_[static_cast<std::size_t>(index)][g]));
}

// A text that is no number leaves the stored gain as it was. Both callers validate first, so this
// is a second line of defence.
void TFormThetaConfig::TakeGains(int index) {
  if (index < 0 || index >= kBrakes) return;
  for (std::size_t g = 0; g < 3; ++g) {
    double value = 0.0;
    if (ToNumber(gainFields_[g].edit->text(), &value)) gains_[static_cast<std::size_t>(index)][g] = value;
  }
}

// Tries the program's default locale first, then the C locale with its decimal point. The finite
// check is needed because Qt also reads words such as "inf" and "nan" as numbers. The target is
// written even on failure, so callers have to look at the result.
bool TFormThetaConfig::ToNumber(const QString& text, double* value) {
  bool ok = false;
  const QString t = text.trimmed();
  *value = QLocale().toDouble(t, &ok);
  if (!ok) *value = QLocale::c().toDouble(t, &ok);
  return ok && std::isfinite(*value);
}

bool TFormThetaConfig::ToBoardValue(const QString& text, double scale, std::uint16_t* value) {
  double shown = 0.0;
  if (!ToNumber(text, &shown)) return false;
  // The fraction is cut off, not rounded: 1.002 on the speed scale is 200.4 and gives 200. The
  // slack matters when a quotient lands just under a whole number, say a hair below 58, which
  // would otherwise become 57.
  const double raw = std::trunc(shown / scale + (shown >= 0 ? kWholeSlack : -kWholeSlack));
  // Has to come before the cast, because converting a double outside the 16-bit range is
  // undefined. On the speed scale the largest value, 65535, stands for 327.675.
  if (raw < 0.0 || raw > 65535.0) return false;
  *value = static_cast<std::uint16_t>(raw);
  return true;
}

// A scale of 0 asks just for a finite number, as for the gains. A positive scale also demands that
// the converted value fits the board's 16 bits.
bool TFormThetaConfig::CheckField(Field& field, double scale) {
  bool good = false;
  if (scale > 0) {
    std::uint16_t unused = 0;
    good = ToBoardValue(field.edit->text(), scale, &unused);
  } else {
    double unused = 0.0;
    good = ToNumber(field.edit->text(), &unused);
  }
  QPalette palette = field.edit->palette();
  // A good field gets the dialog's own background back, which clears the red of an earlier failed
  // check; the caption below is restored in the same way.
  palette.setColor(QPalette::Base, good ? this->palette().color(QPalette::Base) : QColor(Qt::red));
  field.edit->setPalette(palette);
  field.label->setText(good ? field.text : "**" + field.text);
  return good;
}

bool TFormThetaConfig::Validate() {
  bool good = true;
  // CheckField stands on the left of && so that it runs for each field even after a bad one. The
  // other way round, marking would stop at the first error.
  for (Field& f : gainFields_) good = CheckField(f, 0.0) && good;
  // The advanced fields hold something to check only when the board gave them.
  if (board_ != nullptr && advancedRead_) {
    const double scales[4] = {kSpeedScale, kSpeedScale, kSpeedScale, kDelayScale};
    for (std::size_t i = 0; i < advancedFields_.size(); ++i) good = CheckField(advancedFields_[i], scales[i]) && good;
  }
  return good;
}

// Checks first, then stores in the registry, then writes to the board. A bad field or a registry
// exception leaves the dialog open with the board untouched.
void TFormThetaConfig::ButtonOKClick() {
  if (!Validate()) {
    platform::ShowMessage(StrId(1855, "Please correct the data in the fields marked with a '**'.").toStdString());
    return;
  }
  try {
    platform::Registry reg;
    if (!key_.empty() && reg.OpenKey(key_, true)) {
      reg.WriteInteger("ControlType", controlType_);
      reg.WriteBool("GaugesTied", gaugesTied_);
    }
    // Gains of the other brakes were taken when the user switched away from them; those on screen
    // exist only in the edits until this call.
    if (shownIndex_ < kBrakes) TakeGains(shownIndex_);
    SaveGains(gains_.data(), kBrakes);
  } catch (const std::exception& e) {
    platform::ShowMessage(e.what());
    return;
  }
  if (board_ != nullptr) {
    ThetaAdvanced values{};
    const double scales[4] = {kSpeedScale, kSpeedScale, kSpeedScale, kDelayScale};
    // All four values go to the board together or not at all. Edits left empty because the board's
    // configuration was never read don't convert, so nothing is sent then.
    bool converted = true;
    for (std::size_t i = 0; i < 4 && converted; ++i)
      converted = ToBoardValue(advancedFields_[i].edit->text(), scales[i], &values[i]);
    if (converted) {
      advanced_ = values;
      // A failed write is reported, but the dialog still closes with OK, since the registry
      // settings are already stored.
      if (board_->WriteAdvancedConfig(values) != 0)
        platform::ShowMessage(StrId(1854, "Error writing advanced configuration.").toStdString());
    }
  }
  done(kResultOK);
}

// Escape ends a QDialog with 0, not with this code, so callers should compare with kResultOK
// instead of testing for cancel.
void TFormThetaConfig::ButtonCancelClick() { done(kResultCancel); }

}  // namespace talmik7
