// The settings dialog of the OBD-II source: the vehicle selection and the
// state of the link (Config), the parameters to log (Channels), and the
// trouble codes (Trouble Codes). Every action goes through the module's
// vehicle library binding; the dialog keeps only a working copy of the
// vehicle.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "DynamicLibrary.h"
#include "obd/ChannelFilter.h"
#include "obd/DevicePage.h"
#include "obd/ObrixUserFile.h"

namespace talmik7::obd {

class Linqordv;
class ArvilInterface;

class TFormLinqordvConfig : public QDialog {
 public:
  static constexpr int kWidth = 620, kHeight = 516;
  static constexpr int kStatusTickMs = 1000;
  // The device's network name, and the prefix of the name it takes from its
  // serial number.
  static constexpr const char* kDeviceHost = "obrix-obdii";
  static constexpr const char* kDeviceHostPrefix = "obrix-";

  TFormLinqordvConfig(QWidget* owner, Linqordv& module);
  ~TFormLinqordvConfig() override;

  // ---- Config page
  void FillVehicleLists();
  void VehicleChanged(QComboBox* box);
  void BtnUseClick();
  void TmrStatusTimer();
  void BtnInfoClick();
  bool ExportInfoTo(const std::string& path);
  // The device page's address (without any credential): on the device's
  // network address as the library discovered it, never on its network
  // name, which whoever answers it on the network would be asked the
  // password for. The device is the one discovered when the serial number
  // is empty, else the one whose number or name ("obrix-<serial>") the
  // serial gives. Empty when the vehicle is not connected, or (with `why`
  // saying so) when no discovered device is that one.
  QString DevicePageUrl(const char* path, QString* why = nullptr) const;
  void OpenDevicePage(const char* path);
  // ---- Trouble Codes page
  void BtnRequestCodesClick();
  void BtnClearCodesClick();
  void SaveCodesTo(const std::string& path);
  // ---- Channels page (FormLinqordvChannels.cpp)
  int FillChannelList();
  void ShowChannelItem(QTreeWidgetItem* item);
  void ColumnClick(int column);
  enum class Action { Enable, Disable, Verify };
  void RunChannelAction(Action action);
  void ApplyFilter();
  void ClearFilter();
  void LocationClick();
  void LoadSettings();
  void SaveSettings();
  ChannelFilter FilterFromControls() const;

  QTabWidget* PCConfig;
  QPushButton *BtnClose, *BtnDebug;
  // Config
  QLabel *LblOBDIIConnect, *LblPCMConnect, *LblARVILVersion, *LblPcmvin;
  QPushButton* BtnInfo;
  QGroupBox *GBoxVinWarn, *GBoxVersionError;
  QLabel* LblVersionError;
  // What failed and what to do, while the interface or the vehicle is not connected.
  QGroupBox* GBoxConnectHelp;
  QLabel* LblConnectHelp;
  QLineEdit* TxtVin;
  QComboBox *CmbMake, *CmbModel, *CmbYear, *CmbType, *CmbSubtype;
  QPushButton* BtnUse;
  QLineEdit* TxtSN;
  QPushButton *BtnFirmware, *BtnNetwork;
  // Channels
  QTreeWidget* LstvChannels;
  QPushButton *BtnVerify, *BtnEnable, *BtnDisable;
  QCheckBox *ChkSupported, *ChkUnsupported, *ChkUnknown, *ChkEnabled, *ChkDisabled, *ChkEnhanced, *ChkGeneric;
  QLineEdit *TxtName, *TxtAbrev;
  QRadioButton *RdoAnd, *RdoOr, *RdoDefault, *RdoActive;
  QPushButton *BtnApplyFilter, *BtnClearFilter, *BtnSaveEnabled;
  QCheckBox* ChkAutosave;
  // Trouble Codes
  QPlainTextEdit* MmoCodes;
  QPushButton *BtnRequestCodes, *BtnSaveCodes, *BtnClearCodes;
  QTimer TmrStatus;

  DevicePageWindow* DevicePage() const { return browser_; }
  const Vehicle& VehicleCopy() const { return vehicle_; }
  bool LoopRunning() const { return loopRunning_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

 private:
  void BuildConfigPage(QWidget* page);
  void BuildChannelPage(QWidget* page);
  void BuildCodesPage(QWidget* page);
  void Translate();
  void ShowSequence();
  void SetLoopControls(bool enabled);
  void CloseDevicePage();
  QString T(int id, const char* english) const;
  // Shows what keeps the interface or the vehicle from connecting, if anything.
  void ShowConnectHelp();

  Linqordv& module_;
  ArvilInterface& arvil_;
  Vehicle vehicle_;
  int sortColumn_ = 0;
  int sortDirection_[5] = {};
  bool loopRunning_ = false;
  bool closing_ = false;
  QString savedVin_;
  DevicePageWindow* browser_ = nullptr;
  platform::DynamicLibrary browserModule_;
  std::unique_ptr<DeviceCredentialSource> credentials_;
};

}  // namespace talmik7::obd
