// The dyno electronics information window: port, serial number, hardware
// version, born-on date, the hardware's and the computer's clock, the brake
// configuration with its highest brake temperature, and the bus modules.
#pragma once

#include <QDialog>
#include <string>

#include "Graphinfo.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace talmik7 {

class TMakeRun;

// The brake configuration's text and highest brake temperature (degrees
// Celsius); "Extended Braking" when a checked and answering breakout board
// has an active channel.
struct TBrakeInfo {
  std::string text;
  double maxTemperature;
};
TBrakeInfo BrakeInfo(const TMakeRun& run);

class TStackInfoForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 332;
  static constexpr int kHeight = 363;

  explicit TStackInfoForm(QWidget* owner = nullptr);

  // Inputs, set before showing (borrowed).
  const TMakeRun* Run = nullptr;
  bool Connected = false;
  const TUnitList* Units = nullptr;

  QLabel *ComPortLabel, *ComPortValue, *SerialLabel, *SerialValue, *VersionLabel, *VersionValue, *BornOnLabel,
      *BornOnValue, *HardwareDateLabel, *HardwareDateValue, *ComputerDateLabel, *ComputerDateValue, *BrakeTypeLabel,
      *BrakeTypeValue, *MaxBrakeTempLabel, *MaxBrakeTempValue, *NumModulesLabel, *NumModulesValue, *ModulesLabel;
  QListWidget* ModulesListBox;
  QPushButton* OKButton;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace talmik7
