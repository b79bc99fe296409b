// The Tools menu's options and information: Environment Options (F4), Drum
// Information and System Information.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <vector>

#include "CryptData.h"
#include "Graphinfo.h"

class QAction;
class QWidget;

namespace talmik7 {
class TCommandTable;
class TGphData;
}  // namespace talmik7

namespace talmik7::shell {

class TEnvOptionsForm;
class TOptionsCommands;

// The valid dyno configuration records among "data7.cfg" and
// "data7-2.cfg".."data7-4.cfg", in that order.
std::vector<ConfigRecordBytes> ReadDrumRecords();

// What the options dialog reaches of the window.
class TToolsHost {
 public:
  virtual ~TToolsHost() = default;
  virtual QWidget& Window() = 0;
  // Shows the options dialog (a test scripts it); the dialog's result.
  virtual int ExecEnvOptions(TEnvOptionsForm& form) = 0;
  virtual TGphData& GraphData() = 0;
  // Stores the window's settings (the dialog's Apply); false when not stored.
  virtual bool SaveSettings() = 0;
  // The graph recalculated and drawn again after a change of units or
  // options; after a change of units also scaled anew (axis numbers kept
  // from a zoom would be in the old units).
  virtual void RecalculateGraph(bool unitsChanged) = 0;
};

class TToolsCommands : public QObject {
  Q_OBJECT

 public:
  // Binds its rows of `commands`; the options dialog sets `options`' user
  // level, tool bar size and language.
  TToolsCommands(TToolsHost& host, TOptionsCommands& options, TCommandTable& commands, QObject* owner);

  void EnvironmentOptions();
  void DrumInformation();
  void SystemInformation();

 private:
  TToolsHost& host_;
  TOptionsCommands& options_;
};

}  // namespace talmik7::shell
