// The breakout board's settings dialog: what the board reports (versions,
// air brake, present brakes), the control type, the tying of the brake
// gauges, the balance gains of each of four brakes (kept in the system's
// registry key) and the board's advanced configuration.
//
// Nothing reaches the registry or the board before OK.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "breakout/ThetaInterface.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talmik7 {

class TFormThetaConfig : public QDialog {
 public:
  static constexpr int kResultOK = 1;
  static constexpr int kResultCancel = 2;
  static constexpr int kBrakes = 4;
  static constexpr int kClientWidth = 328;
  static constexpr int kClientHeight = 384;
  // Shown value = board value x scale.
  static constexpr double kSpeedScale = 0.005;
  static constexpr double kDelayScale = 0.0005;

  explicit TFormThetaConfig(QWidget* parent = nullptr);
  ~TFormThetaConfig() override;

  // Centres the dialog on the owner when it is a window.
  void PlaceOver(QWidget* owner);
  void SetBoard(ThetaInterface* board) { board_ = board; }
  void SetRegistryKey(const std::string& key) { key_ = key; }

  // The handlers.
  void FormShow();
  void ButtonOKClick();
  void ButtonCancelClick();
  void CheckBoxBalanceClick();
  void CheckBoxGaugesTiedClick();
  void ComboBoxSpeedSelect();

  void LoadGains(std::array<double, 3>* gains, int count);
  void SaveGains(const std::array<double, 3>* gains, int count);
  void ShowGains(int index);
  void TakeGains(int index);
  bool Validate();
  // The board value of an advanced field's text (shown value / scale), or
  // false when the text is no number or the value does not fit 16 bits.
  static bool ToBoardValue(const QString& text, double scale, std::uint16_t* value);

  std::int16_t ControlType() const { return controlType_; }
  bool GaugesTied() const { return gaugesTied_; }
  const std::array<std::uint16_t, 4>& AdvancedValues() const { return advanced_; }
  bool AdvancedRead() const { return advancedRead_; }
  const std::array<double, 3>& Gains(int brake) const { return gains_[static_cast<std::size_t>(brake)]; }

  // "Braking Information"
  QFrame* PanelInfo;
  QLabel* LabelnfoCaption;
  QLabel* LabelHWCaption;
  QLabel* LabelHWVersion;
  QLabel* LabelSWCaption;
  QLabel* LabelSWVersion;
  QLabel* LabelAirBrakeCaption;
  QLabel* LabelAirBrakeValue;
  QLabel* LabelLoadBrakeCaption;
  QLabel* LabelBrake1;
  QLabel* LabelBrake2;
  QLabel* LabelBrake3;
  QLabel* LabelBrake4;
  // "Braking Configuration"
  QFrame* PanelConfig;
  QLabel* LabelConfigCaption;
  QCheckBox* CheckBoxGaugesTied;
  QCheckBox* CheckBoxBalance;
  QLabel* LabelSpeed;
  QComboBox* ComboBoxSpeed;
  QLabel* ProportionalLabel;
  QLineEdit* EditCoefP;
  QLabel* IntegralLabel;
  QLineEdit* EditCoefI;
  QLabel* DifferentialLabel;
  QLineEdit* EditCoefD;
  // "Advanced Configuration" (kept hidden)
  QFrame* PanelAdvanced;
  QLabel* LabelHysteresis;
  QLineEdit* EditHysteresis;
  QLabel* LabelSlope;
  QLineEdit* EditSlope;
  QLabel* LabelMaxSpeedDiff;
  QLineEdit* EditMaxSpeedDiff;
  QLabel* LabelBrakeDelay;
  QLineEdit* EditBrakeDelay;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Field {
    QLineEdit* edit;
    QLabel* label;
    QString text;  // the label's normal text
  };
  // Marks the field good or bad; true when it holds a number (in range when bounded).
  bool CheckField(Field& field, double scale);
  static bool ToNumber(const QString& text, double* value);

  ThetaInterface* board_ = nullptr;  // borrowed
  std::string key_;
  std::int16_t controlType_ = 1;
  bool gaugesTied_ = true;
  std::array<std::array<double, 3>, kBrakes> gains_{};
  int shownIndex_ = 0;
  std::array<std::uint16_t, 4> advanced_{200, 1000, 1000, 32000};
  bool advancedRead_ = false;
  std::array<Field, 3> gainFields_{};
  std::array<Field, 4> advancedFields_{};
};

}  // namespace talmik7
