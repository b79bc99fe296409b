// The "Analog Configuration" dialog: per analog input of the auxiliary
// module whether it is logged, its display name and the table that turns
// its voltage into the displayed value. Tables load from and save to ".ana"
// files; OK hands every input to the store the caller gives (the settings,
// where the acquisition library reads them). The "Analog Sensor Helper" makes a two-point table from
// a sensor's slope and voltages, with presets for common sensors.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AnalogChannel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace talmik7 {

class TMakeRun;

// The text of a table cell: no decimals when the larger end of its column
// is 100 or more, one from 10, else two; "---" for a value that is no
// number between finite ends.
std::string FormatTableValue(double value, double first, double last);

// The registry name of the input on tab i: (i << 16) + 33 in decimal.
std::string AnalogInputName(int tab);

struct TSensorPreset {
  const char* name;
  float slope;  // display units per volt
  float zeroVoltage;
  float minVoltage;
  float maxVoltage;
};
inline constexpr std::array<TSensorPreset, 6> kSensorPresets = {{
    {"Raw Voltage", 1.0f, 0.0f, 0.0f, 5.0f},
    {"GM 2 Bar Map", 5.862f, 2.45f, 0.0f, 5.0f},
    {"GM 3 Bar Map", 9.167f, 1.6f, 0.0f, 5.0f},
    {"HW Absolute 50psi", 12.5f, 1.68f, 0.5f, 4.5f},
    {"HW Relative 50psi", 12.5f, 0.5f, 0.5f, 4.5f},
    {"HW Relative 100psi", 25.0f, 0.5f, 0.5f, 4.5f},
}};

class TFormSensorCalc : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSensorCalc(QWidget* owner = nullptr);

  QComboBox* ComboBox1;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QLineEdit *EditSlope, *EditMinVoltage, *EditMaxVoltage, *EditZeroCrossing;
  QPushButton *XiButton1, *XiButton2;

  void FormShow();
  void ComboBox1Change();
  void ButtonOKClick();

  // The result of an OK: two points.
  std::vector<float> Volts;
  std::vector<float> Values;
  std::int32_t Count = 0;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Where the dialog's inputs come from as it opens and go to on OK.
class TAnalogTableStore {
 public:
  virtual ~TAnalogTableStore() = default;
  // The input of tab `tab`: its table, name and logging; false when it is
  // missing or cannot be read.
  virtual bool Load(int tab, AnalogChannel& channel) = 0;
  // Stores the input and whether it is logged; false when not all of it was stored.
  virtual bool Store(int tab, const AnalogChannel& channel) = 0;
};

// The inputs in the settings, under the acquisition library's key, where
// the library reads them ("<id>Header", "<id>Data1", "<id>Data2",
// "ChannelChecked<id>").
class TAnalogTableSettings final : public TAnalogTableStore {
 public:
  bool Load(int tab, AnalogChannel& channel) override;
  bool Store(int tab, const AnalogChannel& channel) override;
};

class TFormAnalogConfig : public QDialog {
  Q_OBJECT

 public:
  static constexpr double kMinVoltage = 0.0;
  static constexpr double kMaxVoltage = 5.0;

  explicit TFormAnalogConfig(TAnalogTableStore& tables, QWidget* owner = nullptr);

  // The run set-up whose first hardware group lists the inputs (borrowed).
  TMakeRun* Record = nullptr;

  QTabBar* TabControlChannels;
  QCheckBox* CheckBoxEnabled;
  QGroupBox* ConversionGroupBox;
  QLabel* NameLabel;
  QLineEdit* NameEdit;
  QTableWidget* StringGrid1;
  QMenu* PopupMenu1;
  QAction *AddRow1, *RemoveRow1;
  QPushButton *ButtonLoadSensor, *ButtonSaveSensor, *ButtonSensorHelper, *ButtonOK, *ButtonCancel;

  std::vector<AnalogChannel> Channels;
  std::uint16_t CurrentTab = 0;

  void FormShow();
  void ShowChannel(int tab);
  void StoreChannel(int tab);
  bool ValidateFields();
  void ButtonOKClick();
  bool TabControlChannelsChanging();
  void TabControlChannelsChange(int tab);
  // The file chosen in the open or save dialog.
  void LoadSensorFile(const std::string& path);
  void SaveSensorFile(const std::string& path);
  void ButtonLoadSensorClick();
  void ButtonSaveClick();
  void ButtonHelperClick();
  void CheckBoxEnabledClick();
  void AddRow1Click();
  void RemoveRow1Click();
  void PopupMenu1Popup();
  // The helper's table into the grid after its OK.
  void TakeHelperResult(const TFormSensorCalc& helper);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TAnalogTableStore& tables_;
  std::string Cell(int row, int column) const;
  void SetHeaders(bool voltageBad, bool valueBad);
  int tabGuard_ = 0;
};

}  // namespace talmik7
