// A load test's curve as delimited text for a spreadsheet, and back: the
// import form reads one x/y pair a line into a test's table (display units
// to internal), the export form writes the table's points (internal to
// display). Both show the first 25 lines as a quick view, a full preview
// page, and progress with Cancel while a long text is built. Numbers always
// use '.' as the decimal separator, whatever the locale.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QWidget;

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::loadtest {

class CycleMap;

// The lines of the quick view.
inline constexpr int kQuickViewLines = 25;

// The cells of one line: split left to right at each delimiter; a trailing
// delimiter adds no empty cell, two in a row give an empty one. An empty
// delimiter leaves the line whole.
std::vector<std::string> SplitCycleLine(const std::string& line, const std::string& delimiter);

// How one channel's values are shown: display = internal × scale + offset,
// engine speed (id 3) first in thousands.
struct TCycleUnit {
  double scale = 1.0;
  double offset = 0.0;
  bool thousands = false;
  double ToDisplay(double v) const { return (thousands ? v * 0.001 : v) * scale + offset; }
  double ToInternal(double v) const {
    const double internal = (v - offset) / scale;
    return thousands ? internal * 1000.0 : internal;
  }
};
// The unit of a channel id: time for id 1, else the unit type of the run's
// active channel with that id, else type 0.
TCycleUnit CycleUnitOf(ChannelId id, const TUnitList* units, const TMakeRun* run);

// Fills the map's table (cleared, linear) from rows of cells: every row whose
// first two cells are both filled gives a point (a cell that is no number
// counts as 0; a repeated x keeps the first). With `minimize`, points on a
// straight line between their neighbours are left out. The map is renamed
// after `sourcePath` with the extension ".cyc". Nothing without a table.
void BuildCycleMap(CycleMap& map, const std::vector<std::vector<std::string>>& rows, const TCycleUnit& x,
                   const TCycleUnit& y, bool minimize, const std::string& sourcePath);

// The table's points as text: "x<d>y<d>\r\n" a point in display units, at
// most `limit` lines (negative: all); points that are not finite are left out.
std::string BuildCycleText(const CycleMap& map, const TCycleUnit& x, const TCycleUnit& y, const std::string& delimiter,
                           int limit = -1);

// What both forms share: the delimiter choice, the main and preview pages,
// and the progress panel with its Cancel.
class TCycleTextForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCycleTextForm(QWidget* owner);

  // ---- inputs, set before showing (borrowed)
  const TUnitList* Units = nullptr;
  TMakeRun* Run = nullptr;

  std::string Delimiter = "\t";
  bool Cancelled = false;

  QStackedWidget* PageControl;
  QWidget *MainPage, *PreviewPage;
  QGroupBox *DelimiterGroup, *QuickViewGroup;
  QRadioButton *TabRadio, *CommaRadio, *DashRadio, *SpaceRadio, *OtherRadio;
  QLineEdit* DelimOtherEdit;
  QPushButton *ActionButton, *PreviewButton, *CancelButton, *PreviewCloseButton;
  QWidget* ProgressPanel;
  QProgressBar* ProgressBar;
  QPushButton* BuildCancelButton;

  void DelimiterRadioClick();
  void DelimOtherEditChange();
  void PreviewButtonClick();
  void PreviewCloseButtonClick();
  void BuildCancelButtonClick() { Cancelled = true; }

 protected:
  // Places the two views of the derived form.
  void SetViews(QWidget* quick, QWidget* full);
  void SetCommonTexts(int caption, int action);
  // The quick view again (after a delimiter change).
  virtual void FillQuickView() = 0;
  // The full preview; false when cancelled.
  virtual bool FillFullView() = 0;
  // Keeps the form answering (Cancel) while a long build runs.
  void Progress(int at);
  void BeginProgress(int count);
  void EndProgress();
};

class TCycleImportForm : public TCycleTextForm {
  Q_OBJECT

 public:
  explicit TCycleImportForm(QWidget* owner);
  ~TCycleImportForm() override;

  std::string SourcePath;
  std::unique_ptr<CycleMap> Map;  // a copy of the test's map, filled on Import
  std::vector<std::string> Lines;
  QTableWidget *QuickView, *FullView;
  QCheckBox* MinimizeCheckBox;  // kept hidden and off

  void FormShow();
  void ImportButtonClick();
  // The grid from the first `limit` lines; false when cancelled.
  bool FillGrid(QTableWidget* grid, int limit);
  void BuildMap();

 protected:
  void showEvent(QShowEvent* event) override;
  void FillQuickView() override { FillGrid(QuickView, kQuickViewLines); }
  bool FillFullView() override { return FillGrid(FullView, static_cast<int>(Lines.size())); }

 private:
  bool shown_ = false;
};

class TCycleExportForm : public TCycleTextForm {
  Q_OBJECT

 public:
  explicit TCycleExportForm(QWidget* owner);

  CycleMap* Map = nullptr;  // borrowed; written to its file name
  QTextEdit *QuickView, *FullView;

  void FormShow();
  void ExportButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void FillQuickView() override;
  bool FillFullView() override;

 private:
  std::string Text(int limit);
  bool shown_ = false;
};

}  // namespace talmik7::loadtest
