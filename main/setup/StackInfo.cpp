/*
 * Shows what a run's set-up holds about the dyno electronics, next to the computer's own clock.
 * The constructor only builds and places empty widgets; each show event calls FormShow, which
 * writes the captions and values anew from Run, Connected and Units, so these must be valid
 * whenever the dialog is shown. Without a run or a connection the rows get placeholder texts and
 * nothing is read from Run. BrakeInfo turns the brake configuration into a text and a limit in
 * Celsius, and FormShow converts that limit to the display unit.
 */
#include "setup/StackInfo.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>

#include "AcqSysType.h"
#include "AcqSystem.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "UnitRecords.h"
#include "vcl/Fonts.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

constexpr std::uint8_t kBreakoutBoard = 6;
// Highest brake temperatures, degrees Celsius.
constexpr double kEddyOrDigitalLimit = 399.0, kProportionalAirLimit = 204.0;
// Captions end at 8 + 153 = 161, seven pixels before the value column; values end at 168 + 156 =
// 324 of the dialog's 332, which leaves the same margin of 8 as on the left.
constexpr int kCaptionLeft = 8, kCaptionWidth = 153, kValueLeft = 168, kRowHeight = 16;
constexpr int kValueWidth = 156, kButtonPanelHeight = 33;  // values reach the right edge

// The first checked and answering breakout board has an active channel.
bool ExtendedBraking(const TMakeRun& run) {
  for (AcqSystem* s : run.acqSystems) {
    // The null tests must stay in front, because the type code is read through GetSystem() right
    // after them.
    if (s == nullptr || s->GetSystem() == nullptr || !s->IsEnabled() || !s->IsChecked()) continue;
    if (s->GetSystem()->GetTypeCode() != kBreakoutBoard) continue;
    for (std::uint32_t i = 0; i < s->GetChannelCount(); ++i) {
      const THWChannel* ch = s->GetChannel(i);
      if (ch != nullptr && ch->active != 0) return true;
    }
    // The first qualifying board settles the answer: if none of its channels is active, later
    // boards are not looked at.
    return false;
  }
  return false;
}

}  // namespace

TBrakeInfo BrakeInfo(const TMakeRun& run) {
  // Only configuration 2 looks at the acquisition systems. Values outside 0 to 2 count as
  // proportional air and get the lower limit, 204 instead of 399.
  switch (run.brakeConfig) {
    case 0:
      return {StrId(1444, "Eddy Current Brake and Digital Air Brake"), kEddyOrDigitalLimit};
    case 1:
      return {StrId(1445, "Eddy Current Brake"), kEddyOrDigitalLimit};
    case 2:
      return {ExtendedBraking(run) ? StrId(1449, "Digital Air Brake and Extended Braking")
                                   : StrId(1446, "Digital Air Brake"),
              kEddyOrDigitalLimit};
    default:
      return {StrId(1447, "Proportional Air Brake"), kProportionalAirLimit};
  }
}

TStackInfoForm::TStackInfoForm(QWidget* owner) : QDialog(owner) {
  setObjectName("StackInfoForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont font = MakeFontPt("MS Sans Serif", 8);
  LanguageFormFont(font);
  setFont(font);
  setFixedSize(kWidth, kHeight);
  // Builds one row and stores the labels straight into the members passed by reference. A null
  // valueName makes a caption alone and leaves `value` untouched; the modules row uses this
  // because a list box stands in its value column.
  const auto pair = [this](QLabel*& caption, const char* captionName, QLabel*& value, const char* valueName, int top) {
    caption = new QLabel(this);
    caption->setObjectName(captionName);
    caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    caption->setGeometry(kCaptionLeft, top, kCaptionWidth, kRowHeight);
    if (valueName == nullptr) return;
    value = new QLabel(this);
    value->setObjectName(valueName);
    value->setGeometry(kValueLeft, top, kValueWidth, kRowHeight);
  };
  pair(ComPortLabel, "ComPortLabel", ComPortValue, "ComPortValue", 14);
  pair(SerialLabel, "SerialLabel", SerialValue, "SerialValue", 44);
  pair(VersionLabel, "VersionLabel", VersionValue, "VersionValue", 62);
  pair(BornOnLabel, "BornOnLabel", BornOnValue, "BornOnValue", 92);
  pair(HardwareDateLabel, "HardwareDateLabel", HardwareDateValue, "HardwareDateValue", 110);
  pair(ComputerDateLabel, "ComputerDateLabel", ComputerDateValue, "ComputerDateValue", 128);
  pair(BrakeTypeLabel, "BrakeTypeLabel", BrakeTypeValue, "BrakeTypeValue", 158);
  // Replaces the row geometry set by the helper: 27 pixels high instead of 16, so that a long
  // brake text can wrap onto a second line.
  BrakeTypeValue->setGeometry(kValueLeft, 158, 137, 27);
  BrakeTypeValue->setWordWrap(true);
  BrakeTypeValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pair(MaxBrakeTempLabel, "MaxBrakeTempLabel", MaxBrakeTempValue, "MaxBrakeTempValue", 184);
  pair(NumModulesLabel, "NumModulesLabel", NumModulesValue, "NumModulesValue", 214);
  QLabel* none = nullptr;
  pair(ModulesLabel, "ModulesLabel", none, nullptr, 232);
  ModulesListBox = new QListWidget(this);
  ModulesListBox->setObjectName("ModulesListBox");
  ModulesListBox->setGeometry(kValueLeft, 232, 129, 97);
  auto* panel = new QWidget(this);
  panel->setObjectName("ButtonPanel");
  // The panel starts at 363 - 33 = 330, just below the list box, which ends at 232 + 97 = 329.
  panel->setGeometry(0, kHeight - kButtonPanelHeight, kWidth, kButtonPanelHeight);
  OKButton = new QPushButton(panel);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setGeometry((kWidth - 75) / 2, 4, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
}

void TStackInfoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TStackInfoForm::FormShow() {
  setWindowTitle(Q(StrId(1430, "Dive Electronics Information")));
  ComPortLabel->setText(Q(StrId(1431, "Dive Port:")));
  SerialLabel->setText(Q(StrId(1432, "Serial Number:")));
  VersionLabel->setText(Q(StrId(1433, "Hardware Version:")));
  BornOnLabel->setText(Q(StrId(1434, "Born On:")));
  HardwareDateLabel->setText(Q(StrId(1435, "Hardware Date:")));
  ComputerDateLabel->setText(Q(StrId(1436, "Computer Date:")));
  BrakeTypeLabel->setText(Q(StrId(1442, "Brake Configuration:")));
  MaxBrakeTempLabel->setText(Q(StrId(1443, "Max. Brake Temp.:")));
  NumModulesLabel->setText(Q(StrId(1438, "Number of Modules:")));
  ModulesLabel->setText(Q(StrId(1439, "Modules:")));
  OKButton->setText(Q(StrId(1, "OK")));
  // FormShow runs again at each show, so without this the modules would be added a second time.
  ModulesListBox->clear();

  // The early return lets everything below dereference Run without a further test.
  if (Run == nullptr || !Connected) {
    ComPortValue->setText(Q(StrId(418, "Not Connected")));
    const QString na = Q(StrId(279, "N/A"));
    for (QLabel* v : {SerialValue, VersionValue, BornOnValue, HardwareDateValue, ComputerDateValue, BrakeTypeValue,
                      MaxBrakeTempValue, NumModulesValue})
      v->setText(na);
    ModulesListBox->addItem(na);
    return;
  }
  const TMakeRun& run = *Run;
  ComPortValue->setText(Q(run.ComPort()));
  // The cast shows the low 16 bits as an unsigned number, so a stored -1 would read 65535.
  SerialValue->setText(QString::number(static_cast<std::uint16_t>(run.serialNumber)));
  // The low byte is the minor number and the bits above it the major one, without zero padding:
  // 0x0203 reads "2.3" and 0x020A reads "2.10".
  VersionValue->setText(QString("%1.%2").arg(run.hardwareVersion >> 8).arg(run.hardwareVersion & 0xFF));
  BornOnValue->setText(Q(run.BornOn()));
  const TBrakeInfo brake = BrakeInfo(run);
  BrakeTypeValue->setText(Q(brake.text));
  // Fahrenheit applies when there is no unit list, the list is too short or its temperature entry
  // is empty. The size is checked before the entry is indexed.
  double scale = 1.8, offset = 32.0;
  std::string unitName = "F";
  if (Units != nullptr && static_cast<std::size_t>(UnitType::Temperature) < Units->size() &&
      (*Units)[UnitType::Temperature]) {
    const TUnit& u = *(*Units)[UnitType::Temperature];
    scale = u.scale;
    offset = u.offset;
    unitName = u.shortName;
  }
  // The limit is converted first and rounded afterwards: with the Fahrenheit defaults 399 gives
  // 399 * 1.8 + 32 = 750.2, shown as "750 F", and 204 gives 399.2, shown as "399 F".
  MaxBrakeTempValue->setText(
      QString::number(static_cast<long long>(RoundToStep(brake.maxTemperature * scale + offset, 1.0))) + " " +
      Q(unitName));
  const QLocale locale;
  // The hardware clock counts days from 30 December 1899.
  const QDate hardwareDate = QDate(1899, 12, 30).addDays(static_cast<qint64>(run.hardwareClock));
  // The cast to whole days drops any fraction, so only a date is shown: a count of 45000 is 15
  // March 2023.
  HardwareDateValue->setText(locale.toString(hardwareDate, QLocale::ShortFormat));
  // The clock is read once for both parts, so date and time belong together even around midnight.
  const QDateTime now = QDateTime::currentDateTime();
  ComputerDateValue->setText(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                             locale.toString(now.time(), QLocale::LongFormat));
  // The test for empty also protects the subtraction below, since size() is unsigned and 0 - 1
  // would wrap to a huge count. Three entries give a count of 2 and two list rows.
  if (!run.hardwareInfo.empty()) {
    // The first entry is the electronics' own unit, which the rows above
    // describe: the list holds the modules the count counts.
    NumModulesValue->setText(QString::number(run.hardwareInfo.size() - 1));
    for (std::size_t i = 1; i < run.hardwareInfo.size(); ++i) {
      const THardwareInfo& info = *run.hardwareInfo[i];
      ModulesListBox->addItem(Q(info.Name() + "  " + StrId(1440, "Version:") + "  " + std::to_string(info.version)));
    }
  } else {
    NumModulesValue->setText("0");
  }
}

}  // namespace talmik7
