// The Tools menu's hardware set-up commands: the analog inputs ("Analog
// Configuration"), the brake controller's gains ("PID"), what the dyno
// electronics report ("Stack Information") and the torque cells' calibration
// ("Torque Cell Calibration"). Each is available while the make-run screen is
// connected; the connection switches them.
#pragma once

#include <QObject>

#include "Graphinfo.h"
#include "setup/TorqueCalib.h"

class QWidget;

namespace talmik7 {

class TCommandTable;
class TMakeRun;
namespace acqlib {
class TAcqLibrary;
}  // namespace acqlib

// What the commands need of the main window.
class THardwareSetupHost {
 public:
  virtual ~THardwareSetupHost() = default;
  virtual bool Connected() const = 0;
  // The live run set-up the acquisition library fills.
  virtual TMakeRun& Run() = 0;
  // Makes the acquisition library reload its settings.
  virtual void ResetRunState() = 0;
  // The owner of the dialogs.
  virtual QWidget* Window() = 0;
  // The display units.
  virtual const TUnitList& Units() const = 0;
  // The acquisition library's calls, once it is bound; null before.
  virtual acqlib::TAcqLibrary* Library() = 0;
};

class THardwareSetupCommands : public QObject, private TTorqueCalibHost {
  Q_OBJECT

 public:
  THardwareSetupCommands(THardwareSetupHost& host, TCommandTable& commands, QObject* owner);

  void AnalogConfigActionExecute();
  void ChangePIDsExecute();
  void StackInfoActionExecute();
  void TorqueCalibActionExecute();
  // The calibration wizard is open: the make-run screen holds its steps.
  bool TorqueWizardOpen() const { return torqueWizard_ != nullptr; }

 private:
  // TTorqueCalibHost
  double Calibrate(std::uint32_t operation, double value, std::int32_t cell) override;
  void ReadTorqueCell(double* torque, std::uint8_t cell) override;
  void ResetRunState() override;

  THardwareSetupHost& host_;
  TTorqueCalibForm* torqueWizard_ = nullptr;
};

}  // namespace talmik7
