// The main window's printing commands: File > "Print Setup" (the printer's
// orientation kept under the preview's settings key), "Print Preview" and
// "Print" (after the print dialog; nothing without runs).
#pragma once

#include <QObject>
#include <memory>
#include <string>

class QWidget;

namespace talmik7 {
class TCommandTable;
class TRVGraph;
class TGphData;
}  // namespace talmik7

namespace talmik7::print {

class TPrinterAccess;
class TQKRunPrint;

// What the commands need of the main window.
class TPrintHost {
 public:
  virtual ~TPrintHost() = default;
  // The graph on screen, or null.
  virtual TRVGraph* Graph() = 0;
  // The runs the graph shows, or null without a graph.
  virtual TGphData* GraphModel() = 0;
  virtual QWidget* DialogOwner() = 0;
  // The error box with its beep.
  virtual void ShowErrorMessage(const std::string& text) = 0;
};

class TPrintCommands : public QObject {
  Q_OBJECT

 public:
  TPrintCommands(TPrintHost& host, TCommandTable& commands, const std::string& settingsKey, QObject* owner);
  ~TPrintCommands() override;

  // The printer the commands and the preview print to (the system's default
  // printer unless another is put in).
  void SetPrinter(std::unique_ptr<TPrinterAccess> printer);
  TPrinterAccess& Printer() { return *printer_; }
  TQKRunPrint& RunPrint() { return *runPrint_; }

  // True when a default printer exists; else the error box "No printer installed".
  bool CheckDefaultPrinter();
  void PrintSetup1Click();
  void PrintPreview1Click();
  void PrintExecute();

 private:
  TPrintHost& host_;
  std::string settingsKey_;
  std::unique_ptr<TPrinterAccess> printer_;
  std::unique_ptr<TQKRunPrint> runPrint_;
};

}  // namespace talmik7::print
