/*
 * Turns lines of delimited text into the points of a load test's table and a table back into text,
 * with two dialogs around the conversion. Free functions do the work: SplitCycleLine and
 * BuildCycleMap lead in, BuildCycleText leads out, and CycleUnitOf gives each axis its scaling. On
 * import the file becomes Lines, the full grid and then table points, so the grid's cells are what
 * is converted; on export the text is built straight from the table. The base form holds the
 * delimiter and the Cancelled flag, which BeginProgress clears and which clicks delivered inside
 * Progress can set. SourcePath, Map, Units and Run are to be set before the first show, because
 * that show loads the data.
 */
#include "loadtest/CycleImportExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "FileOps.h"
#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "UnitRecords.h"
#include "UserPrompt.h"
#include "loadtest/Cyclemapclasses.h"
#include "vcl/Dialogs.h"

namespace talmik7::loadtest {

namespace {

// The forms' client size, the grids' rows and first column.
constexpr int kFormWidth = 403, kFormHeight = 310, kGridRowHeight = 21, kGridFirstColumn = 64;
// A slope change smaller than this keeps a point out of a minimized table.
constexpr double kSlopeChange = 1e-10;

// A cell as a number: '.' is the decimal separator; no number (nor "nan"
// or "inf") gives 0.0.
double CellNumber(const std::string& cell) {
  bool ok = false;
  const double v = QString::fromStdString(cell).trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// The general shortest form, up to 15 significant digits, with '.'.
std::string NumberText(double v) { return QString::number(v, 'g', 15).toStdString(); }

void ErrorBox(const std::string& text) { vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, platform::MB_OK); }

}  // namespace

std::vector<std::string> SplitCycleLine(const std::string& line, const std::string& delimiter) {
  std::vector<std::string> cells;
  // An empty delimiter would be found at position 0 and erase nothing, so the loop below would
  // never end. It occurs when "Other" is chosen with an empty edit box.
  if (delimiter.empty()) {
    if (!line.empty()) cells.push_back(line);
    return cells;
  }
  std::string rest = line;
  // Ending on an empty rest is what drops the trailing delimiter's cell: with ",", the line
  // "1,,2," gives "1", "" and "2".
  while (!rest.empty()) {
    const std::size_t at = rest.find(delimiter);
    if (at == std::string::npos) {
      cells.push_back(rest);
      rest.clear();
    } else {
      cells.push_back(rest.substr(0, at));
      rest.erase(0, at + delimiter.size());
    }
  }
  return cells;
}

// Works out the scaling of one axis. Time is settled from the id alone and needs no run; another
// channel is looked up in the run, and type 0 stands when there is no run or the lookup gives a
// negative index.
TCycleUnit CycleUnitOf(ChannelId id, const TUnitList* units, const TMakeRun* run) {
  int type = 0;
  if (ChannelType::Of(id) == ChannelType::Time) {
    type = UnitType::Time;
  } else if (run != nullptr) {
    const std::int32_t i = run->FindChannel(id);
    if (i >= 0) type = static_cast<int>(run->channelIndex[static_cast<std::size_t>(i)]->unitType);
  }
  TCycleUnit u;
  // The factor of a thousand is applied before scale and offset: with scale 1 and offset 0, 6500
  // internal is shown as 6.5, and 6.5 read back gives 6500.
  u.thousands = id == ChannelType::RPM;
  // A type outside the list, or an empty entry in it, leaves scale 1 and offset 0, so values pass
  // through unchanged.
  if (units != nullptr && type >= 0 && static_cast<std::size_t>(type) < units->size()) {
    if (const auto& unit = (*units)[static_cast<std::size_t>(type)]) {
      u.scale = unit->scale;
      u.offset = unit->offset;
    }
  }
  return u;
}

void BuildCycleMap(CycleMap& map, const std::vector<std::vector<std::string>>& rows, const TCycleUnit& xu,
                   const TCycleUnit& yu, bool minimize, const std::string& sourcePath) {
  if (!map.Table) return;
  CycleTable& t = *map.Table;
  t.Clear();
  // Replaces just the last extension and keeps the directory: "runs/a.txt" becomes "runs/a.cyc".
  map.FileName = std::filesystem::path(sourcePath).replace_extension(".cyc").string();
  t.SetMode(kModeLinear);
  // Tests for empty text, not for numbers, and ignores cells after the second. A cell that is no
  // number becomes 0 in display units and still goes through ToInternal, so with an offset it is
  // not 0 in the table.
  const auto filled = [](const std::vector<std::string>& row) {
    return row.size() >= 2 && !row[0].empty() && !row[1].empty();
  };
  // State of the minimizing pass: known counts the distinct points held, up to 2; (x1, y1) is the
  // latest and (x0, y0) the one before it. The latest point is held back until the next one shows
  // whether the line bends there.
  int known = 0;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  for (const auto& row : rows) {
    if (!filled(row)) continue;
    const double x = xu.ToInternal(CellNumber(row[0]));
    const double y = yu.ToInternal(CellNumber(row[1]));
    if (!minimize) {
      t.SetPoint(x, y);
      continue;
    }
    if (known == 0) {
      t.SetPoint(x, y);
      x1 = x;
      y1 = y;
      known = 1;
    } else if (x == x1) {
      continue;
    } else if (known == 1) {
      x0 = x1;
      y0 = y1;
      x1 = x;
      y1 = y;
      known = 2;
    } else {
      // Writes the held point when the slopes on its two sides differ. For (0,0), (1,10), (2,20),
      // (3,20): at the third point both slopes are 10, so (1,10) is dropped; at the fourth they
      // are 0 and 10, so (2,20) is written.
      if (std::fabs((y - y1) / (x - x1) - (y1 - y0) / (x1 - x0)) >= kSlopeChange) t.SetPoint(x1, y1);
      x0 = x1;
      y0 = y1;
      x1 = x;
      y1 = y;
    }
  }
  // The loop never writes the point it holds last, so the end of the curve is added here from the
  // last row; in the example above that is (3,20).
  if (minimize && !rows.empty() && filled(rows.back())) {
    t.SetPoint(xu.ToInternal(CellNumber(rows.back()[0])), yu.ToInternal(CellNumber(rows.back()[1])));
  }
}

std::string BuildCycleText(const CycleMap& map, const TCycleUnit& xu, const TCycleUnit& yu,
                           const std::string& delimiter, int limit) {
  std::string text;
  if (!map.Table) return text;
  const CycleTable& t = *map.Table;
  int lines = 0;
  // The limit counts lines written rather than points visited, so a point left out for not being
  // finite does not use up a line of the quick view.
  for (int i = 0; i < t.Count() && (limit < 0 || lines < limit); ++i) {
    const double x = xu.ToDisplay(t.Point(i).x), y = yu.ToDisplay(t.Point(i).GetValue());
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    // The delimiter after the second number adds no third cell when the line is read back, because
    // SplitCycleLine drops a trailing one.
    text += NumberText(x) + delimiter + NumberText(y) + delimiter + "\r\n";
    ++lines;
  }
  return text;
}

// ---------------------------------------------------------------------------
// What both forms share.

TCycleTextForm::TCycleTextForm(QWidget* owner) : QDialog(owner) {
  resize(kFormWidth, kFormHeight);
  auto* outer = new QVBoxLayout(this);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl, 1);
  MainPage = new QWidget();
  MainPage->setObjectName("MainPage");
  PreviewPage = new QWidget();
  PreviewPage->setObjectName("PreviewPage");
  PageControl->addWidget(MainPage);
  PageControl->addWidget(PreviewPage);

  auto* main = new QGridLayout(MainPage);
  DelimiterGroup = new QGroupBox(MainPage);
  DelimiterGroup->setObjectName("DelimiterGroup");
  auto* delims = new QVBoxLayout(DelimiterGroup);
  const auto radio = [&](const char* name) {
    auto* r = new QRadioButton(DelimiterGroup);
    r->setObjectName(name);
    delims->addWidget(r);
    // Uses clicked, which setChecked does not emit. The setChecked call below therefore cannot
    // reach DelimiterRadioClick and, through it, the pure virtual FillQuickView while the base is
    // still under construction.
    connect(r, &QRadioButton::clicked, this, [this] { DelimiterRadioClick(); });
    return r;
  };
  TabRadio = radio("TabRadio");
  CommaRadio = radio("CommaRadio");
  DashRadio = radio("DashRadio");
  SpaceRadio = radio("SpaceRadio");
  OtherRadio = radio("OtherRadio");
  DelimOtherEdit = new QLineEdit(DelimiterGroup);
  DelimOtherEdit->setObjectName("DelimOtherEdit");
  DelimOtherEdit->setMaxLength(1);
  DelimOtherEdit->setMaximumWidth(30);
  DelimOtherEdit->setEnabled(false);
  delims->addWidget(DelimOtherEdit);
  delims->addStretch(1);
  // Must agree with Delimiter's initial tab, since no handler runs here to bring the two into
  // line.
  TabRadio->setChecked(true);
  connect(DelimOtherEdit, &QLineEdit::textChanged, this, [this] { DelimOtherEditChange(); });

  QuickViewGroup = new QGroupBox(MainPage);
  QuickViewGroup->setObjectName("QuickViewGroup");
  // The layout installs itself on the group box; SetViews later fetches it through layout().
  new QVBoxLayout(QuickViewGroup);
  auto* buttons = new QHBoxLayout();
  ActionButton = new QPushButton(MainPage);
  ActionButton->setObjectName("ActionButton");
  PreviewButton = new QPushButton(MainPage);
  PreviewButton->setObjectName("PreviewButton");
  CancelButton = new QPushButton(MainPage);
  CancelButton->setObjectName("CancelButton");
  buttons->addStretch(1);
  buttons->addWidget(ActionButton);
  buttons->addWidget(PreviewButton);
  buttons->addWidget(CancelButton);
  main->addWidget(DelimiterGroup, 0, 0);
  main->addWidget(QuickViewGroup, 0, 1);
  main->setColumnStretch(1, 1);
  main->addLayout(buttons, 1, 0, 1, 2);

  auto* preview = new QVBoxLayout(PreviewPage);
  PreviewCloseButton = new QPushButton(PreviewPage);
  PreviewCloseButton->setObjectName("PreviewCloseButton");
  auto* closeRow = new QHBoxLayout();
  closeRow->addStretch(1);
  closeRow->addWidget(PreviewCloseButton);
  preview->addLayout(closeRow);

  // Belongs to the form's outer layout, below the stacked pages, so progress and its Cancel button
  // are visible whichever page is current.
  ProgressPanel = new QWidget(this);
  ProgressPanel->setObjectName("ProgressPanel");
  auto* progress = new QHBoxLayout(ProgressPanel);
  ProgressBar = new QProgressBar(ProgressPanel);
  ProgressBar->setObjectName("ProgressBar");
  BuildCancelButton = new QPushButton(ProgressPanel);
  BuildCancelButton->setObjectName("BuildCancelButton");
  progress->addWidget(ProgressBar, 1);
  progress->addWidget(BuildCancelButton);
  outer->addWidget(ProgressPanel);
  ProgressPanel->hide();

  connect(PreviewButton, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(PreviewCloseButton, &QPushButton::clicked, this, [this] { PreviewCloseButtonClick(); });
  connect(BuildCancelButton, &QPushButton::clicked, this, [this] { BuildCancelButtonClick(); });
}

// Called from the derived constructors, which create the views; adding them to a layout also moves
// them from the form to the right page as parent. The cast relies on the base constructor having
// given PreviewPage a QVBoxLayout, and index 0 puts the view above the row with the Close button.
void TCycleTextForm::SetViews(QWidget* quick, QWidget* full) {
  QuickViewGroup->layout()->addWidget(quick);
  static_cast<QVBoxLayout*>(PreviewPage->layout())->insertWidget(0, full, 1);
}

void TCycleTextForm::SetCommonTexts(int caption, int action) {
  const auto s = [](int id, const char* english) { return Q(StrId(id, english)); };
  // The two ids merely choose between import and export wording: a caption other than 1580, or an
  // action other than 1581, gives the export text.
  setWindowTitle(caption == 1580 ? s(1580, "Load Import") : s(1569, "Load Export"));
  ActionButton->setText(action == 1581 ? s(1581, "Import") : s(1568, "Export"));
  PreviewButton->setText(s(1570, "Preview"));
  CancelButton->setText(s(2, "Cancel"));
  BuildCancelButton->setText(s(2, "Cancel"));
  DelimiterGroup->setTitle(s(1560, "Delimiters:"));
  CommaRadio->setText(s(1561, "Comma ( , )"));
  DashRadio->setText(s(1562, "Dash ( - )"));
  SpaceRadio->setText(s(1563, "Space ( )"));
  TabRadio->setText(s(1564, "Tab ( \\t )"));
  OtherRadio->setText(s(1565, "Other"));
  QuickViewGroup->setTitle(s(1571, "Quick View:  (25 lines)"));
  PreviewCloseButton->setText(s(1573, "Close"));
}

// Takes the delimiter from the checked button and redoes the quick view. The full view is left
// alone, as it is refilled whenever it is needed.
void TCycleTextForm::DelimiterRadioClick() {
  DelimOtherEdit->setEnabled(OtherRadio->isChecked());
  if (TabRadio->isChecked())
    Delimiter = "\t";
  else if (CommaRadio->isChecked())
    Delimiter = ",";
  else if (DashRadio->isChecked())
    Delimiter = "-";
  else if (SpaceRadio->isChecked())
    Delimiter = " ";
  else
    Delimiter = DelimOtherEdit->text().toStdString();
  FillQuickView();
}

void TCycleTextForm::DelimOtherEditChange() {
  // The edit's text counts only while "Other" is checked, so a change to it otherwise leaves the
  // delimiter of the chosen button in force.
  if (!OtherRadio->isChecked()) return;
  Delimiter = DelimOtherEdit->text().toStdString();
  FillQuickView();
}

void TCycleTextForm::PreviewButtonClick() {
  // The page is switched before filling, so its Close button can be clicked during the build; a
  // cancelled fill leads back to the main page.
  PageControl->setCurrentWidget(PreviewPage);
  if (!FillFullView()) PageControl->setCurrentWidget(MainPage);
}

void TCycleTextForm::PreviewCloseButtonClick() {
  // Close also serves as Cancel: clicked while Progress is handling events, it stops a running
  // fill. With no fill running the flag does no harm, as the next one clears it.
  Cancelled = true;
  PageControl->setCurrentWidget(MainPage);
}

void TCycleTextForm::BeginProgress(int count) {
  Cancelled = false;
  // A maximum of at least 1 is needed because QProgressBar shows a range of 0 to 0 as a busy
  // indicator.
  ProgressBar->setRange(0, std::max(count, 1));
  ProgressBar->setValue(0);
  ProgressPanel->show();
  // Override cursors form a stack, so each BeginProgress needs its EndProgress on every path out,
  // early returns included.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TCycleTextForm::Progress(int at) {
  ProgressBar->setValue(at);
  // Runs pending click handlers inside the caller's loop, which is how Cancelled can change during
  // a build; callers have to test it afterwards.
  QApplication::processEvents();
}

// Leaves Cancelled as it is, so callers can still read the outcome after the panel is gone.
void TCycleTextForm::EndProgress() {
  QApplication::restoreOverrideCursor();
  ProgressPanel->hide();
}

// ---------------------------------------------------------------------------
// Import.

TCycleImportForm::TCycleImportForm(QWidget* owner) : TCycleTextForm(owner) {
  setObjectName("CycleImportForm");
  const auto grid = [this](const char* name) {
    auto* g = new QTableWidget(1, 1, this);
    g->setObjectName(name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
  };
  QuickView = grid("QuickView");
  FullView = grid("FullView");
  SetViews(QuickView, FullView);
  MinimizeCheckBox = new QCheckBox(MainPage);
  MinimizeCheckBox->setObjectName("MinimizeCheckBox");
  MinimizeCheckBox->hide();
  SetCommonTexts(1580, 1581);
  MinimizeCheckBox->setText(Q(StrId(1582, "Minimize Data Points")));
  connect(ActionButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
}

// Defined here, where CycleMap is a complete type, because the unique_ptr member must be able to
// delete it and the header only declares the class.
TCycleImportForm::~TCycleImportForm() = default;

void TCycleImportForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it is shown; the flag keeps the file from being read
  // again.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TCycleImportForm::FormShow() {
  Lines.clear();
  std::string bytes;
  // A nonzero result is an error number for strerror. Lines then stays empty and the quick view
  // shows just its placeholder.
  if (const int err = platform::ReadWholeFile(SourcePath, bytes)) {
    ErrorBox(StrId(532, "Error opening load control file.") + " " + SourcePath + ": " + std::strerror(err));
  } else {
    std::size_t start = 0;
    // Cuts at each '\n' and removes one '\r' before it. A last line without a line end is kept,
    // and a final line end adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Lines.push_back(std::move(line));
      start = end + 1;
    }
  }
  FillQuickView();
}

// Rebuilds a grid from Lines with the current delimiter, adding rows and columns as the cells
// demand. It serves both views, but only the full one shows progress and handles events, so only
// that one can be cancelled midway.
bool TCycleImportForm::FillGrid(QTableWidget* grid, int limit) {
  Cancelled = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  grid->setUpdatesEnabled(false);
  grid->clear();
  grid->setColumnCount(1);
  grid->setRowCount(1);
  grid->horizontalHeader()->setDefaultSectionSize(kGridFirstColumn);
  // Placeholder that keeps the grid from being blank; the first cell of the first line replaces
  // it.
  grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("0")));
  const int count = std::min(limit, static_cast<int>(Lines.size()));
  const bool full = grid == FullView;
  if (full) BeginProgress(count);
  int widest = kGridFirstColumn;
  const QFontMetrics fm(grid->font());
  for (int i = 0; i < count && !Cancelled; ++i) {
    if (i > 0) grid->setRowCount(i + 1);
    const std::vector<std::string> cells = SplitCycleLine(Lines[static_cast<std::size_t>(i)], Delimiter);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (static_cast<int>(c) >= grid->columnCount()) grid->setColumnCount(static_cast<int>(c) + 1);
      const QString text = Q(cells[c]);
      grid->setItem(i, static_cast<int>(c), new QTableWidgetItem(text));
      // One width serves all columns: that of the widest text plus 5 pixels, and never less than
      // the starting 64.
      widest = std::max(widest, fm.horizontalAdvance(text) + 5);
    }
    if (full) Progress(i);
  }
  grid->horizontalHeader()->setDefaultSectionSize(widest);
  grid->setUpdatesEnabled(true);
  // A full fill has pushed two wait cursors, one above and one in BeginProgress, so both this call
  // and the restore after it are needed.
  if (full) EndProgress();
  QApplication::restoreOverrideCursor();
  return !Cancelled;
}

void TCycleImportForm::ImportButtonClick() {
  // Refills the grid even after a preview, since BuildMap reads its cells and the delimiter may
  // have changed since. A cancelled fill returns before the map is touched and leaves the form
  // open.
  if (!FillFullView()) return;
  BuildMap();
  accept();
}

void TCycleImportForm::BuildMap() {
  if (!Map || !Map->Table) return;
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < FullView->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < std::min(2, FullView->columnCount()); ++c) {
      // Cells that a short line never filled have no item; they become empty text, and
      // BuildCycleMap then skips the row.
      const QTableWidgetItem* item = FullView->item(r, c);
      row.push_back(item != nullptr ? item->text().toStdString() : std::string());
    }
    rows.push_back(std::move(row));
  }
  // An empty file leaves the grid's lone "0": no line, no point.
  if (Lines.empty()) rows.clear();
  BuildCycleMap(*Map, rows, CycleUnitOf(Map->Table->XChannelId, Units, Run),
                CycleUnitOf(Map->Table->YChannelId, Units, Run), MinimizeCheckBox->isChecked(), SourcePath);
}

// ---------------------------------------------------------------------------
// Export.

TCycleExportForm::TCycleExportForm(QWidget* owner) : TCycleTextForm(owner) {
  setObjectName("CycleExportForm");
  const auto view = [this](const char* name) {
    auto* v = new QTextEdit(this);
    v->setObjectName(name);
    v->setReadOnly(true);
    // Without wrapping, each point stays on one line of the view, as in the file.
    v->setLineWrapMode(QTextEdit::NoWrap);
    v->setAcceptRichText(false);
    return v;
  };
  QuickView = view("QuickView");
  FullView = view("FullView");
  SetViews(QuickView, FullView);
  connect(ActionButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
}

void TCycleExportForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TCycleExportForm::FormShow() {
  // Sets the captions on the first show, before the quick view is filled; the import form does
  // this in its constructor.
  SetCommonTexts(1569, 1568);
  FillQuickView();
}

// Builds the text for the quick view, the full view and the file alike, so all three follow the
// same units and delimiter; a negative limit means no limit.
std::string TCycleExportForm::Text(int limit) {
  if (Map == nullptr || !Map->Table) return {};
  return BuildCycleText(*Map, CycleUnitOf(Map->Table->XChannelId, Units, Run),
                        CycleUnitOf(Map->Table->YChannelId, Units, Run), Delimiter, limit);
}

void TCycleExportForm::FillQuickView() { QuickView->setPlainText(Q(Text(kQuickViewLines))); }

bool TCycleExportForm::FillFullView() {
  const int count = Map != nullptr && Map->Table ? Map->Table->Count() : 0;
  BeginProgress(count);
  const std::string text = Text(-1);
  // The text is built in one call, so clicks made meanwhile are delivered here. That is why
  // Cancelled is read after this line; when it is set, the view keeps its former text.
  Progress(count);
  const bool done = !Cancelled;
  if (done) FullView->setPlainText(Q(text));
  EndProgress();
  return done;
}

// Builds the text afresh from the table rather than from the preview, so no preview is needed
// first. The form closes only after a successful write; a cancel or an error leaves it open.
void TCycleExportForm::ExportButtonClick() {
  if (Map == nullptr) return;
  const int count = Map->Table ? Map->Table->Count() : 0;
  BeginProgress(count);
  const std::string text = Text(-1);
  Progress(count);
  // Ends the progress before any error box, so that the box does not appear under the wait cursor.
  EndProgress();
  if (Cancelled) return;
  if (const int err = platform::ReplaceFile(Map->FileName, text.data(), text.size(), 0666)) {
    ErrorBox(StrId(1546, "Error Saving File") + ": " + Map->FileName + ": " + std::strerror(err));
    return;
  }
  accept();
}

}  // namespace talmik7::loadtest
