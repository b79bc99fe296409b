// The Tools menu's hardware set-up commands: the analog inputs ("Analog
// Configuration"), the brake controller's gains ("PID") and what the dyno
// electronics report ("Stack Information"). Each is available while the
// make-run screen is connected; the connection switches them.
#pragma once

#include <QObject>

#include "Graphinfo.h"

class QWidget;

namespace talmik7 {

class TCommandTable;
class TMakeRun;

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
};

class THardwareSetupCommands : public QObject {
  Q_OBJECT

 public:
  THardwareSetupCommands(THardwareSetupHost& host, TCommandTable& commands, QObject* owner);

  void AnalogConfigActionExecute();
  void ChangePIDsExecute();
  void StackInfoActionExecute();

 private:
  THardwareSetupHost& host_;
};

}  // namespace talmik7
