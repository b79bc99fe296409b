// The File menu's "Export Data" command: composes one conditions line per
// run of the graph (weather, correction factor, gear ratio) and shows the
// export dialog over the graph's runs. "Export Graph" writes the graph as a
// picture: SVG, PNG, BMP or JPEG, chosen by the file's extension.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "export/ExportSettings.h"

class QWidget;

namespace talmik7 {

class TCommandTable;
class TDllData;
class TExportDataDlg;
class TRVGraph;

// The picture formats of Export Graph, by the file's extension (any case):
// "svg", "png", "bmp", "jpg" (".jpeg" too); empty for any other.
QString GraphPictureFormat(const QString& path);
// Writes the graph as the screen shows it to `path` in the format of its
// extension; false with the reason in `error` (the file is then left as it
// was: the picture goes to a temporary file first).
bool WriteGraphPicture(TRVGraph& graph, const QString& path, QString* error);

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
  // The graph on screen, or null.
  virtual TRVGraph* Graph() = 0;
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
  void ExportGraphExecute();

  TExportDataHost& host_;
  // The options the export dialog remembers.
  TExportSettingsFile settings_;
  std::unique_ptr<TExportDataDlg> dialog_;
};

}  // namespace talmik7
