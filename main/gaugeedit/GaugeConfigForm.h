// "Gauge Configuration": every gauge of the make-run panel in one grid, its
// channel, titles, minimum, band edges, maximum and averaging, with its live
// value refreshed several times a second. A multi-bar gauge or trend chart
// has a head row and one row per bar or line, where each one's channel and
// title are edited; labels have no row. A cell applies when it is left; OK
// keeps every change, any other end gives back the records and gauges as
// they were.
#pragma once

#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "gaugeedit/GaugeEditBase.h"

class QTableWidget;

namespace talmik7::gaugeedit {

// One gauge of the panel as the grid edits it: its record and its control.
struct TConfigGauge {
  GAUGE_INFO* Info = nullptr;
  QWidget* Control = nullptr;
};

// What the grid reads and sets of one gauge, whatever its class.
class TGridGauge;

class TGaugeConfigForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  enum Column {
    colGauge,
    colChannel,
    colTitle1,
    colTitle2,
    colMin,
    colRange1,
    colRange2,
    colRange3,
    colMax,
    colAveraging,
    colValue,
    kColumns
  };
  static constexpr int kUpdateMs = 150;  // how often the Value column follows the gauges
  // The line of a head row and of a single-value gauge's row.
  static constexpr int kHeadRow = -2, kSingleRow = -1;

  // `gauges` in the panel's order; Args.Info is not used.
  TGaugeConfigForm(const std::vector<TConfigGauge>& gauges, const TGaugeEditArgs& args, QWidget* owner = nullptr);
  ~TGaugeConfigForm() override;

  QTableWidget* SG;
  QComboBox* CBox;  // laid over the channel cell being edited
  QTimer* UpdateTimer;

  // The bar or line of a grid row, kSingleRow or kHeadRow.
  int RowLine(int row) const;
  const GAUGE_INFO& RowGauge(int row) const;
  void UpdateTimerTimer();

 protected:
  void done(int result) override;

 private:
  void Restore() override;
  void FillRows();
  void ShowRow(int row);
  void SGSelectCell(int row, int col);
  void CommitCell(int row, int col);
  void CommitTitle(int row, int col, const QString& text);
  void CBoxChange(int index);
  // Sets a cell's text as the grid shows it, and what leaving it compares to.
  void SetCell(int row, int col, const QString& text);

  struct Row {
    TGridGauge* gauge;
    int line;
  };
  std::vector<std::unique_ptr<TGridGauge>> gauges_;
  std::vector<Row> rows_;
  std::vector<std::pair<GAUGE_INFO*, GAUGE_INFO>> backup_;
  bool filling_ = false;
};

}  // namespace talmik7::gaugeedit
