// The File menu's "Export Data" command: composes one conditions line per
// run of the graph (weather, correction factor, gear ratio) and shows the
// export dialog over the graph's runs.
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace talmik7 {

class TCommandTable;
class TDllData;
class TExportDataDlg;

// What the command needs of the main window.
class TExportDataHost {
 public:
  virtual ~TExportDataHost() = default;
  // The graph's runs with their units.
  virtual const TDllData& GraphRuns() const = 0;
  // The name of the correction factor the graph shows; none when the graph
  // has no label texts.
  virtual std::optional<std::string> CorrectionFactorName() const = 0;
  // The window the dialog is modal to.
  virtual QWidget* DialogOwner() = 0;
};

class TExportCommands : public QObject {
  Q_OBJECT

 public:
  // Binds the command of the window's table to its handler.
  TExportCommands(TExportDataHost& host, TCommandTable& commands, QObject* owner);
  ~TExportCommands() override;

  // The dialog while it is shown, else null.
  TExportDataDlg* Dialog() const { return dialog_.get(); }

 private:
  void ExportDataExecute();

  TExportDataHost& host_;
  std::unique_ptr<TExportDataDlg> dialog_;
};

}  // namespace talmik7
