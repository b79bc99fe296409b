// The Tools menu's options and information: Environment Options (F4), Drum
// Information and System Information.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <vector>

#include "CryptData.h"
#include "ProgramSettings.h"

class QAction;
class QWidget;

namespace talmik7 {
class TCommandTable;
class TGphData;
}  // namespace talmik7

namespace talmik7::shell {

class TEnvOptionsForm;

// The valid dyno configuration records among "data7.cfg" and
// "data7-2.cfg".."data7-4.cfg", in that order.
std::vector<ConfigRecordBytes> ReadDrumRecords();

// What the options reach of the window: the program's own settings, the
// user levels, the tool bars, the languages and the graph.
class TToolsHost {
 public:
  virtual ~TToolsHost() = default;
  virtual QWidget& Window() = 0;
  // Shows the options dialog (a test scripts it); the dialog's result.
  virtual int ExecEnvOptions(TEnvOptionsForm& form) = 0;
  virtual TGphData& GraphData() = 0;
  // Stores the window's settings (the dialog's Apply); false when not stored.
  virtual bool SaveSettings() = 0;
  // The program's own settings (the options change them).
  virtual TProgramSettings& Settings() = 0;
  virtual QStringList UserLevelNames() const = 0;
  virtual void ApplyUserLevel(int level) = 0;
  virtual int ToolBarSize() const = 0;  // 16 or 24 pixels
  virtual void SetToolBarSize(int size) = 0;
  // The items of the language menu (their data: a language id, -1 the system's).
  virtual QList<QAction*> LanguageItems() const = 0;
  virtual void ChangeLanguage(QAction* item) = 0;
  // The graph recalculated and drawn again after a change of units or options.
  virtual void RecalculateGraph() = 0;
};

class TToolsCommands : public QObject {
  Q_OBJECT

 public:
  // Binds its rows of `commands`.
  TToolsCommands(TToolsHost& host, TCommandTable& commands, QObject* owner);

  void EnvironmentOptions();
  void DrumInformation();
  void SystemInformation();

 private:
  TToolsHost& host_;
};

}  // namespace talmik7::shell
