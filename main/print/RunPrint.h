// The printout of the graph screen: for each call a fresh print preview with
// the graph and, for every run, its heading (name, date, type and the run
// conditions), title, notes and the maximum values of the graphed channels;
// then the preview is shown, or the pages are printed at once.
#pragma once

#include <QFont>
#include <QString>
#include <memory>
#include <optional>

#include "graph/drawing/GraphPageView.h"

class QWidget;

namespace talmik7 {
class TDllData;
class TGphData;
class TRunData;
}  // namespace talmik7

namespace talmik7::print {

class TPreviewForm;
class TPrinterAccess;

// The heading of a run: "name -  date  Run Type: code  " as far as the run
// has them, then "Run Conditions: temp unit, pressure unit,  Humidity: n%,
// factor name: factor".
QString RunHeading(const TRunData& run, const TDllData& data, const QString& factorName);
// "Max name = value  " for each channel of the first 2 x graphs slots, but
// air/fuel and gear.
QString RunMaxValues(const TRunData& run, const TDllData& data, int numGraphs);

class TQKRunPrint {
 public:
  TQKRunPrint(TPrinterAccess& printer, QWidget* owner);
  ~TQKRunPrint();

  QFont PrintFont;
  QString SettingsKey;
  // What the printout takes of the graph's view (TRVGraph::PageView) and
  // the runs it shows (its page's model). The view itself is not needed:
  // printing draws from these and changes nothing on the screen.
  std::optional<TGraphPageView> SourceView;
  TGphData* SourceData = nullptr;

  // Shows the preview (printNow false; its settings are kept when it
  // closes) or prints at once. 0 when done; 1 without a graph or runs or on a
  // failure.
  int PrintGraph(bool printNow);
  // The preview while it is shown, else null.
  TPreviewForm* Preview() const { return preview_.get(); }

 private:
  TPrinterAccess& printer_;
  QWidget* owner_;
  std::unique_ptr<TPreviewForm> preview_;
};

}  // namespace talmik7::print
