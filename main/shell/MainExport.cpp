// The main window's side of File > Export Data and Export Graph (the graph's
// runs and the correction factor it shows) and of the printing commands.
#include "Main.h"
#include "command/CommandTable.h"
#include "export/ExportCommands.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "print/PrintCommands.h"

namespace talmik7::shell {

namespace {

class TMainExportDataHost : public TExportDataHost {
 public:
  explicit TMainExportDataHost(TMain& main) : main_(main) {}
  const TDllData& GraphRuns() const override { return main_.GraphView().GraphData(); }
  std::optional<std::string> CorrectionFactorName() const override {
    // The first label text of the graph names its correction factor.
    const TRVGraph* graph = main_.GraphView().Screen().Graph;
    if (!graph || graph->GetData()->LabelStrings.isEmpty()) return std::nullopt;
    return graph->GetData()->LabelStrings.front().toStdString();
  }
  QWidget* DialogOwner() override { return &main_; }
  TRVGraph* Graph() override { return main_.GraphView().Screen().Graph; }

 private:
  TMain& main_;
};

class TMainPrintHost : public print::TPrintHost {
 public:
  explicit TMainPrintHost(TMain& main) : main_(main) {}
  TRVGraph* Graph() override { return main_.GraphView().Screen().Graph; }
  TGphData* GraphModel() override { return &main_.GraphView().Screen().Model(); }
  QWidget* DialogOwner() override { return &main_; }
  void ShowErrorMessage(const std::string& text) override { main_.ShowErrorMessage(text); }

 private:
  TMain& main_;
};

}  // namespace

void TMain::BuildExportCommands() {
  exportHost_ = std::make_unique<TMainExportDataHost>(*this);
  ExportCommands = new TExportCommands(*exportHost_, *Commands, this);
  printHost_ = std::make_unique<TMainPrintHost>(*this);
  PrintCommands = new print::TPrintCommands(*printHost_, *Commands, kPrintPreviewKey, this);
}

}  // namespace talmik7::shell
