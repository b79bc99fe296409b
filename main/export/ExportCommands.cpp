#include "export/ExportCommands.h"

#include "Graphinfo.h"
#include "command/CommandTable.h"
#include "export/ExportConditions.h"
#include "export/ExportDataDlg.h"

namespace talmik7 {

namespace {
// The factor name of a conditions line when the graph has none.
constexpr const char* kNoFactorName = " ";
}  // namespace

TExportCommands::TExportCommands(TExportDataHost& host, TCommandTable& commands, QObject* owner)
    : QObject(owner), host_(host) {
  commands.Bind(TCommand::ExportData, [this] { ExportDataExecute(); });
}

TExportCommands::~TExportCommands() = default;

void TExportCommands::ExportDataExecute() {
  // One dialog at a time, made fresh for every export.
  dialog_.reset();
  const TDllData& runs = host_.GraphRuns();
  const std::string factor = host_.CorrectionFactorName().value_or(kNoFactorName);
  dialog_ = std::make_unique<TExportDataDlg>(host_.DialogOwner());
  dialog_->DataSet = &runs;
  dialog_->Conditions.clear();
  for (const auto& run : runs.Runs) {
    if (run) dialog_->Conditions.emplace_back(ExportConditionsLine(*run, runs, factor));
    else dialog_->Conditions.emplace_back(std::nullopt);
  }
  dialog_->exec();
  dialog_.reset();
}

}  // namespace talmik7
