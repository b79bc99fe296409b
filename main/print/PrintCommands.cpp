/*
 * Ties the set-up, preview and print commands to one printer and to the run print object built on
 * it; the two are replaced together. Preview and print take the graph's view and model afresh from
 * the host before each PrintGraph call, with false to preview and true to print.
 */
#include "print/PrintCommands.h"

#include <QPrinter>

#include "Registry.h"
#include "Resource.h"
#include "command/CommandTable.h"
#include "graph/model/GphData.h"
#include "graph/view/RVGraph.h"
#include "print/PageOrientation.h"
#include "print/PrinterAccess.h"
#include "print/RunPrint.h"

namespace talmik7::print {

TPrintCommands::TPrintCommands(TPrintHost& host, TCommandTable& commands, const std::string& settingsKey,
                               QObject* owner)
    : QObject(owner), host_(host), settingsKey_(settingsKey) {
  SetPrinter(MakeSystemPrinter());
  commands.Bind(TCommand::PrintSetup, [this] { PrintSetup1Click(); });
  commands.Bind(TCommand::PrintPreview, [this] { PrintPreview1Click(); });
  commands.Bind(TCommand::Print, [this] { PrintExecute(); });
}

// Defined here because the header only forward-declares the types its unique_ptr members must
// delete.
TPrintCommands::~TPrintCommands() = default;

void TPrintCommands::SetPrinter(std::unique_ptr<TPrinterAccess> printer) {
  // Goes before the printer it was built on is destroyed. References taken earlier from Printer()
  // or RunPrint() end here.
  runPrint_.reset();
  printer_ = std::move(printer);
  runPrint_ = std::make_unique<TQKRunPrint>(*printer_, host_.DialogOwner());
  runPrint_->SettingsKey = QString::fromStdString(settingsKey_);
}

bool TPrintCommands::CheckDefaultPrinter() {
  if (printer_->Installed()) return true;
  host_.ShowErrorMessage(StrId(683, "No printer installed"));
  return false;
}

void TPrintCommands::PrintSetup1Click() {
  if (!CheckDefaultPrinter()) return;
  QPrinter& printer = printer_->Printer();
  // Applied first so that the dialog opens with the kept orientation; a cancelled dialog stores
  // nothing.
  ApplyStoredOrientation(settingsKey_, printer);
  if (!printer_->SetupDialog(host_.DialogOwner())) return;
  StoreOrientation(settingsKey_, printer);
}

void TPrintCommands::PrintPreview1Click() {
  const TRVGraph* graph = host_.Graph();
  // Previewing needs neither a printer nor a graph.
  runPrint_->SourceView = graph ? std::optional(graph->PageView()) : std::nullopt;
  runPrint_->SourceData = host_.GraphModel();
  runPrint_->PrintGraph(false);
}

void TPrintCommands::PrintExecute() {
  if (!CheckDefaultPrinter()) return;
  TRVGraph* graph = host_.Graph();
  TGphData* model = host_.GraphModel();
  if (!graph || !model || model->NumRuns() == 0) return;
  if (!printer_->PrintDialog(host_.DialogOwner())) return;
  runPrint_->SourceView = graph->PageView();
  runPrint_->SourceData = model;
  runPrint_->PrintGraph(true);
}

}  // namespace talmik7::print
