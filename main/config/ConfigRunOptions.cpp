// The page "Run Options": graph options, the run defaults and speed
// differential, and the automatic start and stop of a run.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/Prnutils.h"
#include "vcl/ChannelTag.h"
#include "vcl/Dialogs.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

constexpr double kThousand = 1000.0;
// Shown for a speed differential never stored: 29 ft/s in mph.
constexpr const char* kInitialSpeedDiffText = "20";
// The channel radio buttons' size and spacing.
constexpr int kRadioWidth = 115, kRadioHeight = 17, kRadioFirstTop = 7, kRadioStep = 24;

// Marks a field whose text could not be read, without a message box. The handlers clear the style
// again at the next readable number.
const char* kRedText = "color: red;";

// Messages of the start/stop limits: first and second text of each case.
struct LimitTexts {
  // Each text is held as a string number with the English wording passed along with it.
  int first;
  const char* firstText;
  int second;
  const char* secondText;
};
// Entry 0 is for the stop value and entry 1 for the start value, as in the two tables below;
// StartStopExit picks by start ? 1 : 0. Swapping the rows would name the wrong value in the
// message.
constexpr LimitTexts kRpmLimit[2] = {
    {1280, "Tach redline is the maximum auto-stop value.", 1285, "Setting auto-stop value to tach redline."},
    {1277, "Tach redline is the maximum auto-start value.", 1284, "Setting auto-start value to tach redline."}};
constexpr LimitTexts kTireLimit[2] = {
    {1282, "Tire speed is the maximum auto-stop value.", 1287, "Setting auto-stop value to tire speed."},
    {1279, "Tire speed is the maximum auto-start value.", 1286, "Setting auto-start value to tire speed."}};
constexpr LimitTexts kDesignLimit[2] = {{1281, "Maximum design speed is the maximum auto-stop value.", 1289,
                                         "Setting auto-stop value to maximum design speed."},
                                        {1278, "Maximum design speed is the maximum auto-start value.", 1288,
                                         "Setting auto-start value to maximum design speed."}};

// The dyno's maximum speed, rather than the tires', caps the automatic start
// and stop speeds: a dyno that has reported a maximum below the tire speed.
// One that has reported none (0) leaves the tire speed in force.
bool DynoSpeedCaps(const TMakeRun& run) { return run.maxSpeed > 0 && run.maxSpeed < run.tireSpeedRating; }

}  // namespace

void TConfigForm::BuildRunOptionsPage() {
  auto* page = new QGridLayout(RunOptionsTabSheet);
  QWidget* p = RunOptionsTabSheet;
  // These helpers give each widget a parent, which owns it, and an object name.
  const auto label = [](QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
  };
  const auto edit = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    return e;
  };
  const auto check = [](QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    return c;
  };

  GraphGroupBox = new QGroupBox(p);
  GraphGroupBox->setObjectName("GraphGroupBox");
  auto* graph = new QGridLayout(GraphGroupBox);
  MaxRunsLabel = label(GraphGroupBox, "MaxRunsLabel");
  MaxRunsComboBox = new QComboBox(GraphGroupBox);
  MaxRunsComboBox->setObjectName("MaxRunsComboBox");
  // Item n stands for n + 1 runs. ReadRunOptions and WriteRunOptions rely on this offset, so the
  // list must start at 1 and have no gaps.
  for (int i = 1; i <= kMaxRunsChoices; ++i) MaxRunsComboBox->addItem(QString::number(i));
  GraphDataCheckBox = check(GraphGroupBox, "GraphDataCheckBox");
  HoldBaseLineCheckBox = check(GraphGroupBox, "HoldBaseLineCheckBox");
  graph->addWidget(MaxRunsLabel, 0, 0);
  graph->addWidget(MaxRunsComboBox, 0, 1);
  graph->addWidget(GraphDataCheckBox, 1, 0, 1, 2);
  graph->addWidget(HoldBaseLineCheckBox, 2, 0, 1, 2);
  graph->setRowStretch(3, 1);

  ConfigGroupBox = new QGroupBox(p);
  ConfigGroupBox->setObjectName("ConfigGroupBox");
  auto* config = new QGridLayout(ConfigGroupBox);
  AutoGaugesCheckBox = check(ConfigGroupBox, "AutoGaugesCheckBox");
  LabelDefaultRunName = label(ConfigGroupBox, "LabelDefaultRunName");
  DefaultNameEdit = edit(ConfigGroupBox, "DefaultNameEdit");
  // Lifts the limit of 90 pixels set by the helper, since a run name needs more room than a
  // number.
  DefaultNameEdit->setMaximumWidth(QWIDGETSIZE_MAX);
  DefaultAltitudeLabel = label(ConfigGroupBox, "DefaultAltitudeLabel");
  DefaultAltitudeEdit = edit(ConfigGroupBox, "DefaultAltitudeEdit");
  LabelDefaultAltitudeUnit = label(ConfigGroupBox, "LabelDefaultAltitudeUnit");
  LabelDefaultRedline = label(ConfigGroupBox, "LabelDefaultRedline");
  EditDefaultRedline = edit(ConfigGroupBox, "EditDefaultRedline");
  LabelDefaultRedlineUnit = label(ConfigGroupBox, "LabelDefaultRedlineUnit");
  CheckBoxSpeedDiff = check(ConfigGroupBox, "CheckBoxSpeedDiff");
  LabelSpeedDiff = label(ConfigGroupBox, "LabelSpeedDiff");
  EditSpeedDiff = edit(ConfigGroupBox, "EditSpeedDiff");
  LabelSpeedDiffUnit = label(ConfigGroupBox, "LabelSpeedDiffUnit");
  config->addWidget(AutoGaugesCheckBox, 0, 0, 1, 3);
  config->addWidget(LabelDefaultRunName, 1, 0);
  config->addWidget(DefaultNameEdit, 1, 1, 1, 2);
  config->addWidget(DefaultAltitudeLabel, 2, 0);
  config->addWidget(DefaultAltitudeEdit, 2, 1);
  config->addWidget(LabelDefaultAltitudeUnit, 2, 2);
  config->addWidget(LabelDefaultRedline, 3, 0);
  config->addWidget(EditDefaultRedline, 3, 1);
  config->addWidget(LabelDefaultRedlineUnit, 3, 2);
  config->addWidget(CheckBoxSpeedDiff, 4, 0, 1, 3);
  config->addWidget(LabelSpeedDiff, 5, 0);
  config->addWidget(EditSpeedDiff, 5, 1);
  config->addWidget(LabelSpeedDiffUnit, 5, 2);
  config->setRowStretch(6, 1);

  ControlRunGroupBox = new QGroupBox(p);
  ControlRunGroupBox->setObjectName("ControlRunGroupBox");
  auto* control = new QGridLayout(ControlRunGroupBox);
  LoadControlOffCheckBox = check(ControlRunGroupBox, "LoadControlOffCheckBox");
  ControlRunCheckBox = check(ControlRunGroupBox, "ControlRunCheckBox");
  ChannelScrollBox = new QScrollArea(ControlRunGroupBox);
  ChannelScrollBox->setObjectName("ChannelScrollBox");
  ChannelScrollBox->setFrameShape(QFrame::NoFrame);
  // The channel list and both value fields start disabled; ControlRunCheckBoxClick enables them
  // together.
  ChannelScrollBox->setEnabled(false);
  // Made without a parent because the scroll area takes ownership in setWidget.
  ChannelRadioHost = new QWidget();
  ChannelRadioHost->setObjectName("ChannelRadioHost");
  ChannelScrollBox->setWidget(ChannelRadioHost);
  // The host keeps the size ReadRunOptions gives it once the buttons exist, rather than being
  // stretched to the view.
  ChannelScrollBox->setWidgetResizable(false);
  ChannelScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for two buttons before any exist: 115 + 7 = 122 wide and 2 * 24 + 7 = 55 high.
  ChannelScrollBox->setMinimumSize(kRadioWidth + kRadioFirstTop, 2 * kRadioStep + kRadioFirstTop);
  StartValueLabel = label(ControlRunGroupBox, "StartValueLabel");
  StartValueEdit = edit(ControlRunGroupBox, "StartValueEdit");
  StartValueEdit->setEnabled(false);
  StopValueLabel = label(ControlRunGroupBox, "StopValueLabel");
  StopValueEdit = edit(ControlRunGroupBox, "StopValueEdit");
  StopValueEdit->setEnabled(false);
  control->addWidget(LoadControlOffCheckBox, 0, 0, 1, 3);
  control->addWidget(ControlRunCheckBox, 1, 0, 1, 3);
  control->addWidget(ChannelScrollBox, 2, 0, 2, 1);
  control->addWidget(StartValueLabel, 2, 1);
  control->addWidget(StartValueEdit, 2, 2);
  control->addWidget(StopValueLabel, 3, 1);
  control->addWidget(StopValueEdit, 3, 2);
  control->setRowStretch(4, 1);

  // Has to come before the layout below, which places CycleGroupBox.
  BuildLoadTestingGroup(p);

  page->addWidget(GraphGroupBox, 0, 0);
  page->addWidget(ConfigGroupBox, 0, 1);
  page->addWidget(ControlRunGroupBox, 1, 0);
  page->addWidget(CycleGroupBox, 0, 2, 3, 1);
  page->setColumnStretch(2, 1);
  page->setRowStretch(2, 1);

  // The activated signal comes from the user's choice and not from setCurrentIndex, so filling the
  // page does not run this handler.
  connect(MaxRunsComboBox, &QComboBox::activated, this, [this] { MaxRunsComboBoxChange(); });
  // The toggled signal also follows setChecked, so ApplyToGauges keeps up with changes made by the
  // program.
  connect(AutoGaugesCheckBox, &QCheckBox::toggled, this, [this] { AutoGaugesCheckBoxClick(); });
  // Must stay clicked rather than toggled: the load testing switch unticks this box by program and
  // relies on LoadControlOff not following.
  connect(LoadControlOffCheckBox, &QCheckBox::clicked, this, [this] { LoadControlOffCheckBoxClick(); });
  connect(ControlRunCheckBox, &QCheckBox::toggled, this, [this] { ControlRunCheckBoxClick(); });
  connect(DefaultNameEdit, &QLineEdit::editingFinished, this, [this] { DefaultNameEditExit(); });
  connect(DefaultAltitudeEdit, &QLineEdit::editingFinished, this, [this] { DefaultAltitudeEditExit(); });
  connect(EditDefaultRedline, &QLineEdit::editingFinished, this, [this] { EditDefaultRedlineExit(); });
  connect(EditSpeedDiff, &QLineEdit::editingFinished, this, [this] { EditSpeedDiffExit(); });
  connect(StartValueEdit, &QLineEdit::editingFinished, this, [this] { StartValueEditExit(); });
  connect(StopValueEdit, &QLineEdit::editingFinished, this, [this] { StopValueEditExit(); });
}

// ---------------------------------------------------------------------------
// Reading and writing the options.

void TConfigForm::ReadRunOptions() {
  LabelDefaultAltitudeUnit->setText(Q(UnitOf(UnitType::Length).shortName));
  LabelDefaultRedlineUnit->setText(Q(UnitOf(UnitType::EngineSpeed).shortName));
  LabelSpeedDiffUnit->setText(Q(UnitOf(UnitType::Speed).shortName));

  const int maxRuns = settings_.maxRuns.value_or(kMaxRunsMissing);
  const bool graphData = settings_.graphData, holdBaseLine = settings_.holdBaseLine;
  const QSignalBlocker blockRuns(MaxRunsComboBox);
  // A stored number below 1 selects the first item, one within the list selects number - 1, and
  // one beyond it selects nothing.
  MaxRunsComboBox->setCurrentIndex(maxRuns < 1 ? 0 : (maxRuns <= kMaxRunsChoices ? maxRuns - 1 : -1));
  GraphDataCheckBox->setChecked(graphData);
  HoldBaseLineCheckBox->setChecked(holdBaseLine);

  QString speedDiffText = kInitialSpeedDiffText;
  if (settings_.speedDifferentialPresent) {
    // An entry that is present but has no usable value leaves the current differential as it is.
    SpeedDifferential = settings_.speedDifferential.value_or(SpeedDifferential);
    const TUnit& speed = UnitOf(UnitType::Speed);
    speedDiffText = Q(FloatToStr(RoundToStep(SpeedDifferential * speed.scale + speed.offset, 1)));
  }
  CheckBoxSpeedDiff->setChecked(settings_.speedDiffWarning);
  EditSpeedDiff->setText(speedDiffText);
  // Holding a baseline needs more than one run on the graph, so the box is enabled from the second
  // item on.
  HoldBaseLineCheckBox->setEnabled(MaxRunsComboBox->currentIndex() > 0);

  LoadControlOffCheckBox->setChecked(LoadControlOff);
  ControlRunCheckBox->setChecked(ControlRun);
  // Called by hand because toggled is sent just when the tick changes; otherwise the fields could
  // keep a state that does not fit the box.
  ControlRunCheckBoxClick();
  // Stays on show when the run has no channel to choose below.
  StartValueEdit->setText("0");
  StopValueEdit->setText("0");

  // One button for each of the speed and RPM channels.
  for (QRadioButton* b : ChannelRadios) delete b;
  // The buttons have just been deleted, so the list must be emptied before new ones are added.
  ChannelRadios.clear();
  if (Run != nullptr) {
    // Counts the wanted channels the run has, at most two, so the loop can stop once both are
    // made.
    const int count =
        (Run->FindChannel(ChannelType::Speed) >= 0 ? 1 : 0) + (Run->FindChannel(ChannelType::RPM) >= 0 ? 1 : 0);
    int top = kRadioFirstTop;
    int hostWidth = kRadioWidth;
    for (THWChannel* ch : Run->channelIndex) {
      if (static_cast<int>(ChannelRadios.size()) >= count) break;
      if (ch->id != ChannelType::RPM && ch->id != ChannelType::Speed) continue;
      auto* b = new QRadioButton(Q(ch->name), ChannelRadioHost);
      SetChannelTag(b, "ChannelRadio", ch->id);
      // At least the English size; taller or wider where the language's text needs it.
      const QSize need = b->sizeHint();
      const int height = std::max(kRadioHeight, need.height());
      b->setGeometry(0, top, std::max(kRadioWidth, need.width()), height);
      b->show();
      hostWidth = std::max(hostWidth, b->width());
      // The spacing grows with the button. A height of 17 keeps the step at 24, while a height of
      // 21 gives 21 + 24 - 17 = 28, so the gap stays 7 pixels.
      top += std::max(kRadioStep, height + kRadioStep - kRadioHeight);
      connect(b, &QRadioButton::clicked, this, [this, b] { ControlChannelClick(b); });
      ChannelRadios.push_back(b);
    }
    // After the loop, top lies below the last button, so the host takes the height of the whole
    // column and the width of its widest button.
    ChannelRadioHost->resize(hostWidth, top);
    ChannelScrollBox->setMinimumSize(hostWidth + kRadioFirstTop, std::max(top, 2 * kRadioStep + kRadioFirstTop));
    QRadioButton* chosen = nullptr;
    for (QRadioButton* b : ChannelRadios) {
      if (ChannelTag(b) == ControlChannel) chosen = b;
    }
    // The channel in use keeps its button; when this run lacks it, the first button is taken.
    if (chosen == nullptr && !ChannelRadios.empty()) chosen = ChannelRadios.front();
    if (chosen != nullptr) {
      // The button must be ticked before the call, because StartStopExit looks for the ticked one.
      // The call is needed since setChecked sends no clicked signal.
      chosen->setChecked(true);
      ControlChannelClick(chosen);
    }
  }
  AutoGaugesCheckBox->setChecked(ApplyToGauges);
  DefaultNameEdit->setText(Q(GetDefaultRunName()));
  const TUnit& length = UnitOf(UnitType::Length);
  DefaultAltitudeEdit->setText(Q(FloatToStr(RoundToStep(GetDefaultAltitude() * length.scale + length.offset, 1))));
  const TUnit& rpm = UnitOf(UnitType::EngineSpeed);
  // EditDefaultRedlineExit undoes exactly this order: the offset is added after the division by a
  // thousand. With scale 1 and offset 0, 8500 is shown as 8.5.
  EditDefaultRedline->setText(Q(FloatToStr(GetDefaultRedline() * 0.001 * rpm.scale + rpm.offset)));
}

// Gathers the page's options into one record and stores them together. The differential, default
// name, altitude and redline come from the values the exit handlers kept, not from the text, so
// unreadable text does not reach the settings.
void TConfigForm::WriteRunOptions() {
  TRunConfigSettings::RunOptions o;
  o.maxRuns = MaxRunsComboBox->currentIndex() + 1;
  o.graphData = GraphDataCheckBox->isChecked();
  // A disabled box counts as off, whatever its tick says.
  o.holdBaseLine = HoldBaseLineCheckBox->isEnabled() && HoldBaseLineCheckBox->isChecked();
  o.configGauges = ApplyToGauges;
  o.defaultRunName = GetDefaultRunName();
  o.defaultAltitude = GetDefaultAltitude();
  o.defaultRedline = GetDefaultRedline();
  o.speedDiffWarning = CheckBoxSpeedDiff->isChecked();
  o.speedDifferential = SpeedDifferential;
  settings_.StoreRunOptions(o);
}

// ---------------------------------------------------------------------------
// Simple handlers.

void TConfigForm::MaxRunsComboBoxChange() {
  // Nothing is changed while the dialog does not have the tree.
  if (!treeBorrowed_) return;
  if (MaxRunsComboBox->currentIndex() == 0) {
    // Unticked as well as disabled, so the hold does not return by itself when more runs are
    // chosen again.
    HoldBaseLineCheckBox->setChecked(false);
    HoldBaseLineCheckBox->setEnabled(false);
  } else {
    HoldBaseLineCheckBox->setEnabled(true);
  }
}

void TConfigForm::AutoGaugesCheckBoxClick() { ApplyToGauges = AutoGaugesCheckBox->isChecked(); }

void TConfigForm::LoadControlOffCheckBoxClick() {
  if (LoadControlHeld) {
    // While load testing holds the setting, a click is undone by showing LoadControlOff again.
    // Since setChecked sends no clicked signal, this does not call the handler again.
    LoadControlOffCheckBox->setChecked(LoadControlOff);
    return;
  }
  LoadControlOff = LoadControlOffCheckBox->isChecked();
}

void TConfigForm::ControlRunCheckBoxClick() {
  ControlRun = ControlRunCheckBox->isChecked();
  // The list's type is spelled out because the pointers are of different widget classes and no
  // common type would be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{ChannelScrollBox, StartValueEdit, StopValueEdit})
    w->setEnabled(ControlRun);
}

void TConfigForm::DefaultNameEditExit() {
  const std::string text = S(DefaultNameEdit->text().trimmed());
  // An empty name is not an error: the default in force is simply shown again by the last line, as
  // it is after a refused name.
  if (!text.empty()) {
    if (HasInvalidFileNameChars(text)) {
      vcl::MessageDlg(StrId(197, "Name contains invalid characters."), vcl::TMsgDlgType::mtError, platform::MB_OK);
      DefaultNameEdit->setFocus();
    } else {
      SetDefaultRunName(text);
    }
  }
  DefaultNameEdit->setText(Q(GetDefaultRunName()));
}

void TConfigForm::DefaultAltitudeEditExit() {
  const TUnit& length = UnitOf(UnitType::Length);
  double x = 0.0;
  if (TypedNumber(DefaultAltitudeEdit, x)) {
    const double feet = RoundToStep((x - length.offset) / length.scale, 1);
    // Clamped before the cast, as a value outside 16 bits could not be converted. The line below
    // shows what was kept, which may differ from the typed number.
    SetDefaultAltitude(static_cast<std::int16_t>(std::clamp(feet, -32768.0, 32767.0)));
  }
  DefaultAltitudeEdit->setText(Q(FloatToStr(RoundToStep(GetDefaultAltitude() * length.scale + length.offset, 1))));
}

void TConfigForm::EditDefaultRedlineExit() {
  double x = 0.0;
  // Unreadable text stays in the field, in red, for the user to correct; the stored default does
  // not change.
  if (!TryStrToFloat(S(EditDefaultRedline->text()), x)) {
    EditDefaultRedline->setStyleSheet(kRedText);
    return;
  }
  const TUnit& rpm = UnitOf(UnitType::EngineSpeed);
  // Undoes the conversion used for display: with scale 1 and offset 0, a typed 8.5 gives 8500. The
  // fraction is then cut off and the result held within 32 bits.
  const double rpmValue = (static_cast<float>(x) - rpm.offset) / rpm.scale * kThousand;
  SetDefaultRedline(static_cast<std::int32_t>(std::clamp(std::trunc(rpmValue), -2147483648.0, 2147483647.0)));
  EditDefaultRedline->setStyleSheet(QString());
}

void TConfigForm::EditSpeedDiffExit() {
  int v = 0;
  // Whole numbers only: "20.5" turns the field red and leaves the differential as it was.
  if (!TryStrToInt(S(EditSpeedDiff->text()), v)) {
    EditSpeedDiff->setStyleSheet(kRedText);
    return;
  }
  const TUnit& speed = UnitOf(UnitType::Speed);
  // Kept in internal units as a whole number. With scale 0.6818 and offset 0, a typed 20 gives
  // 29.33 and is kept as 29.
  SpeedDifferential = static_cast<std::int32_t>(RoundToStep((v - speed.offset) / speed.scale, 1));
  EditSpeedDiff->setStyleSheet(QString());
}

// ---------------------------------------------------------------------------
// Automatic start and stop.

QRadioButton* TConfigForm::CheckedChannelRadio() const {
  for (QRadioButton* b : ChannelRadios) {
    if (b->isChecked()) return b;
  }
  return nullptr;
}

void TConfigForm::SaveControlValues() {
  if (ControlChannel == ChannelType::None) return;  // no channel chosen yet
  // The range is filed under the current channel, so ControlStart and ControlStop must belong to
  // ControlChannel whenever this is called.
  settings_.StoreControlRange(ControlChannel, ControlStart, ControlStop);
}

void TConfigForm::ShowControlValues() {
  if (Run == nullptr) return;
  const std::int32_t i = Run->FindChannel(ControlChannel);
  // A run without the control channel leaves the fields as they are.
  if (i < 0) return;
  const TUnit& unit = UnitOf(static_cast<int>(Run->channelIndex[static_cast<std::size_t>(i)]->unitType));
  const auto shown = [&](double v) {
    // RPM is shown in thousands to three decimals, so 8500 becomes 8.5 with scale 1 and offset 0;
    // other channels are shown as whole numbers.
    return ControlChannel == ChannelType::RPM ? RoundToStep((v * unit.scale + unit.offset) * 0.001, 0.001)
                                              : RoundToStep(v * unit.scale + unit.offset, 1);
  };
  StopValueEdit->setText(Q(FloatToStr(shown(ControlStop))));
  StartValueEdit->setText(Q(FloatToStr(shown(ControlStart))));
  StopValueEdit->setModified(false);
  StartValueEdit->setModified(false);
}

// Switches the automatic start and stop to another channel: it saves the old range, loads the new
// one, then passes both values through the checks used for typed ones.
void TConfigForm::ControlChannelClick(QRadioButton* button) {
  if (Run == nullptr || button == nullptr) return;
  const ChannelId id = ChannelTag(button);
  const std::int32_t i = Run->FindChannel(id);
  if (i < 0) return;
  // Must run before ControlChannel changes, or the old channel's range would be stored under the
  // new channel.
  SaveControlValues();
  ControlChannel = id;
  const std::string unit = UnitOf(static_cast<int>(Run->channelIndex[static_cast<std::size_t>(i)]->unitType)).shortName;
  StartValueLabel->setText(Q(StrId(1275, "Start Value:") + " (" + unit + "):"));
  StopValueLabel->setText(Q(StrId(1276, "Stop Value:") + " (" + unit + "):"));
  // A channel never chosen before starts from its defaults.
  const configkeys::ControlLimits byDefault = configkeys::DefaultControlLimits(ControlChannel);
  const auto stored = [this](const std::map<ChannelId, double>& byId, double byDefault) {
    const auto it = byId.find(ControlChannel);
    return it != byId.end() ? it->second : byDefault;
  };
  ControlStart = stored(settings_.controlStart, byDefault.start);
  ControlStop = stored(settings_.controlStop, byDefault.stop);
  // The fields have to be filled first, because the two exit handlers read their text. They cap
  // stored values that exceed this run's limits, and also replace them by what the rounded text
  // stands for: with scale 0.6818, 100 is shown as 68 and becomes about 99.7.
  ShowControlValues();
  StartValueEditExit();
  StopValueEditExit();
}

void TConfigForm::StartValueEditExit() { StartStopExit(true); }
void TConfigForm::StopValueEditExit() { StartStopExit(false); }

// Checks one of the two values in display units, caps it, keeps it in internal units and stores
// the range. The channel comes from the ticked button but the range is stored under
// ControlChannel, so the two must agree.
void TConfigForm::StartStopExit(bool start) {
  QLineEdit* edit = start ? StartValueEdit : StopValueEdit;
  double v = 0.0;
  if (!TypedNumber(edit, v)) {
    // The number kept before is shown again, so the field does not stay unreadable.
    ShowControlValues();
    return;
  }
  QRadioButton* button = CheckedChannelRadio();
  const std::int32_t i = (button != nullptr && Run != nullptr) ? Run->FindChannel(ChannelTag(button)) : -1;
  if (i < 0) {
    // Without a channel there is no unit or limit to apply; the number is tidied in the field but
    // not kept.
    edit->setText(Q(FloatToStr(v)));
    return;
  }
  const ChannelId id = ChannelTag(button);
  const TUnit& unit = UnitOf(static_cast<int>(Run->channelIndex[static_cast<std::size_t>(i)]->unitType));
  const LimitTexts* message = nullptr;
  double limit = 0.0;
  double stored = 0.0;
  if (id != ChannelType::RPM) {
    const double m = Run->maxSpeed;
    if (!DynoSpeedCaps(*Run)) {
      // The limit is rounded as the field is, so the number shown as the maximum can itself be
      // typed. A rating of 293 with scale 0.6818 gives 199.77, so the limit is 200 and a typed 250
      // becomes 200.
      limit = RoundToStep(Run->tireSpeedRating * unit.scale + unit.offset, 1);
      if (v > limit) message = &kTireLimit[start ? 1 : 0];
    } else {
      limit = RoundToStep(m * unit.scale + unit.offset, 1);
      if (v > limit) message = &kDesignLimit[start ? 1 : 0];
    }
    // A message is chosen just when the limit was exceeded, so the pointer also serves as that
    // flag. A negative value is raised to 0 with no message.
    if (message != nullptr) v = limit;
    if (v < 0) v = 0;
    stored = (v - unit.offset) / unit.scale;
  } else {
    // The comparison is in thousands, like the field. With a redline of 8500, scale 1 and offset
    // 0, the limit is 8.5, and a typed 9 becomes 8.5 and is kept as 8500.
    limit = RoundToStep((Run->redline * unit.scale + unit.offset) * 0.001, 0.001);
    if (v > limit) {
      message = &kRpmLimit[start ? 1 : 0];
      v = limit;
    }
    if (v < 0) v = 0;
    stored = (v - unit.offset) / unit.scale * kThousand;
  }
  (start ? ControlStart : ControlStop) = stored;
  // The capped value is already in ControlStart or ControlStop by now; the box only reports it,
  // and the value is stored after it closes.
  if (message != nullptr) {
    vcl::MessageDlg(StrId(message->first, message->firstText) + " (" + FloatToStr(limit) + " " + unit.shortName + ")" +
                        "\r\n" + StrId(message->second, message->secondText),
                    vcl::TMsgDlgType::mtError, platform::MB_OK);
    edit->setFocus();
  }
  SaveControlValues();
  edit->setText(Q(FloatToStr(v)));
  // The text is now the program's own, so it no longer counts as typed.
  edit->setModified(false);
}

// Lowers the start and stop values to the run's present limits after a new run, redline or tire
// speed, without a message. It compares in internal units and does not raise a value: with a
// redline of 7000, a stop of 8500 becomes 7000 and a start of 3000 stays.
void TConfigForm::LimitControlValues() {
  if (Run == nullptr || Run->FindChannel(ControlChannel) < 0) return;
  if (ControlChannel == ChannelType::RPM) {
    // A negative redline counts as 0, so it cannot push the values below zero.
    const double top = std::max(0.0, Run->redline);
    ControlStop = std::min(ControlStop, top);
    ControlStart = std::min(ControlStart, top);
  } else {
    // The same choice of cap as in StartStopExit, so typed values and values fitted here follow
    // one rule.
    const double top = DynoSpeedCaps(*Run) ? static_cast<double>(Run->maxSpeed) : Run->tireSpeedRating;
    ControlStop = std::min(ControlStop, top);
    ControlStart = std::min(ControlStart, top);
  }
  ShowControlValues();
  SaveControlValues();
}

}  // namespace talmik7
