// The custom load test of the load-testing group: the x and y channels, the
// point grid typed in display units (the grid is the master copy: the test's
// table is refilled from it), and the test opened from or saved to a cycle
// file or imported from and exported to delimited text.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <limits>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "graph/view/PanelButton.h"
#include "loadtest/CycleGraph.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/LoadCycle.h"
#include "runfiles/ConfigKeys.h"
#include "vcl/Dialogs.h"
#include "vcl/Format.h"

namespace talmik7 {

using namespace loadtest;

namespace {

// In pixels; the grid's minimum width is worked out from the column width.
constexpr int kColumnWidth = 110, kRowHeight = 20;
// The custom test's tolerance by y channel: 3 mph, 250 RPM; any other channel
// (torque, brake) is always in tolerance.
constexpr double kAnyValue = std::numeric_limits<double>::max();

void ErrorBox(const std::string& text) { vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, platform::MB_OK); }

// Enabled only, so the cell can be neither selected nor edited. Row 0 of the grid is made of these
// and serves as its title row, as the table's own headers are hidden.
QTableWidgetItem* HeaderItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignCenter);
  item->setBackground(QColor(212, 208, 200));
  return item;
}

// Keeps the default flags, so the cell can be edited. The table takes ownership of the item in
// setItem and deletes the one it replaces.
QTableWidgetItem* CellItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

}  // namespace

// Builds the sheet once and wires it up; labels and actions get no text here. The signals are
// connected last, so filling in the first cells does not reach the handlers.
void TConfigForm::BuildCustomSheet() {
  auto* g = new QGridLayout(CustomTabSheet);
  ControlChannelLabel = new QLabel(CustomTabSheet);
  ControlChannelLabel->setObjectName("ControlChannelLabel");
  ControlChannelComboBox = new QComboBox(CustomTabSheet);
  ControlChannelComboBox->setObjectName("ControlChannelComboBox");
  TargetChannelLabel = new QLabel(CustomTabSheet);
  TargetChannelLabel->setObjectName("TargetChannelLabel");
  TargetChannelComboBox = new QComboBox(CustomTabSheet);
  TargetChannelComboBox->setObjectName("TargetChannelComboBox");
  CycleToolBar = new QToolBar(CustomTabSheet);
  CycleToolBar->setObjectName("CycleToolBar");
  CycleToolBar->setIconSize(QSize(24, 24));
  CycleOpen = new QAction(QIcon::fromTheme("document-open"), QString(), this);
  CycleOpen->setObjectName("CycleOpen");
  CycleSaveAs = new QAction(QIcon::fromTheme("document-save-as"), QString(), this);
  CycleSaveAs->setObjectName("CycleSaveAs");
  CycleClear = new QAction(QIcon::fromTheme("edit-clear"), QString(), this);
  CycleClear->setObjectName("CycleClear");
  CycleToolBar->addAction(CycleOpen);
  CycleToolBar->addAction(CycleSaveAs);
  CycleToolBar->addAction(CycleClear);
  CycleToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  // Two rows is the smallest the grid gets: the titles in row 0 and one row for a point.
  // Throughout, grid row r stands for point r - 1 of the test.
  StringGrid1 = new QTableWidget(2, 2, CustomTabSheet);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // 2 * 110 + 24 = 244 pixels: both columns and a little to spare.
  StringGrid1->setMinimumWidth(2 * kColumnWidth + 24);
  // The grid's own actions become its context menu, in the order they are added below. CycleClear
  // is the same action as on the tool bar, so both places share its state and handler.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  GridInsert = new QAction(StringGrid1);
  GridInsert->setObjectName("GridInsert");
  GridInsert->setShortcut(QKeySequence(Qt::Key_Insert));
  // Limits the key to the grid and its children, so Insert and Delete keep their usual meaning in
  // the form's other fields.
  GridInsert->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  GridDelete = new QAction(StringGrid1);
  GridDelete->setObjectName("GridDelete");
  GridDelete->setShortcut(QKeySequence(Qt::Key_Delete));
  GridDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  auto* separator = new QAction(StringGrid1);
  separator->setSeparator(true);
  StringGrid1->addAction(GridInsert);
  StringGrid1->addAction(GridDelete);
  StringGrid1->addAction(separator);
  StringGrid1->addAction(CycleClear);
  GridInsert->setEnabled(false);
  GridDelete->setEnabled(false);
  // The channel handlers write into these two items without a null check, so they must exist from
  // here on; resetting and refilling the grid both leave row 0 alone.
  StringGrid1->setItem(0, 0, HeaderItem(QString()));
  StringGrid1->setItem(0, 1, HeaderItem(QString()));

  g->addWidget(ControlChannelLabel, 0, 0);
  g->addWidget(ControlChannelComboBox, 0, 1);
  g->addWidget(TargetChannelLabel, 1, 0);
  g->addWidget(TargetChannelComboBox, 1, 1);
  g->addWidget(CycleToolBar, 2, 0, 1, 2);
  g->addWidget(StringGrid1, 3, 0, 1, 2);
  g->setRowStretch(3, 1);

  // activated comes only from the operator's choice, so code that sets the box's index does not
  // store channels or rebuild the profile.
  connect(ControlChannelComboBox, &QComboBox::activated, this, [this] { ControlChannelComboBoxChange(); });
  connect(TargetChannelComboBox, &QComboBox::activated, this, [this] { TargetChannelComboBoxChange(); });
  connect(CycleOpen, &QAction::triggered, this, [this] { CycleOpenExecute(); });
  connect(CycleSaveAs, &QAction::triggered, this, [this] { CycleSaveAsExecute(); });
  connect(CycleClear, &QAction::triggered, this, [this] { CycleClearExecute(); });
  connect(GridInsert, &QAction::triggered, this, [this] { GridInsertExecute(); });
  connect(GridDelete, &QAction::triggered, this, [this] { GridDeleteExecute(); });
  // A cell typed in rebuilds the profile when it is left.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Row 0 is passed over because a change of channel rewrites its titles through the same
    // signal.
    if (item->row() > 0 && StringGrid1->signalsBlocked() == false) BuildLoadProfile();
  });
  connect(StringGrid1, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int oldRow, int) { GridSelectionChanged(oldRow, row); });
  // Insert and Delete work while the grid (or its cell editor) has the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool inGrid = now != nullptr && (now == StringGrid1 || StringGrid1->isAncestorOf(now));
    GridInsert->setEnabled(inGrid);
    GridDelete->setEnabled(inGrid);
  });
}

// Moves the graph's marker along with the current row: row 3 belongs to marker 2. Going from one
// column to the other within a row names the same marker twice, so the call with true has to come
// last.
void TConfigForm::GridSelectionChanged(int oldRow, int newRow) {
  CycleGraph1->SelectMarker(0, oldRow - 1, false, false);
  CycleGraph1->SelectMarker(0, newRow - 1, true, true);
}

// Brings the grid back to a single point row with an empty x and a y of 0. Signals are held so
// that neither the half-filled row nor the new current cell sets off a rebuild or a marker change.
void TConfigForm::ResetGrid() {
  const QSignalBlocker hold(StringGrid1);
  StringGrid1->setRowCount(2);
  StringGrid1->setItem(1, 0, CellItem(QString()));
  StringGrid1->setItem(1, 1, CellItem(QStringLiteral("0")));
  StringGrid1->setCurrentCell(1, 0);
}

// Goes from the test to the grid, the opposite of an edit. A test without a table or points gives
// the reset grid.
void TConfigForm::FillCycleGrid() {
  const CycleTable* t = TestMap != nullptr ? TestMap->Table.get() : nullptr;
  if (t == nullptr || t->Count() == 0) {
    ResetGrid();
    return;
  }
  // Without this each cell written would rebuild the test's table from a half-filled grid, while
  // the loop is still reading that table.
  const QSignalBlocker hold(StringGrid1);
  // One more row than points, for the titles: 5 points need 6 rows, and points 0 to 4 go into rows
  // 1 to 5.
  StringGrid1->setRowCount(t->Count() + 1);
  for (int i = 0; i < t->Count(); ++i) {
    const CyclePoint& p = t->Point(i);
    StringGrid1->setItem(i + 1, 0, CellItem(Q(::Format("%f", ToDisplay(t->XChannelId, p.x)))));
    StringGrid1->setItem(i + 1, 1, CellItem(Q(::Format("%f", ToDisplay(t->YChannelId, p.GetValue())))));
  }
}

// Looks the chosen text up by name, with time handled apart from the run's channels. A name that
// is not found leaves id at its default and the column title as it was. The typed numbers stay;
// the new channel is put into the table before the rebuild so that they are read as values of that
// channel.
void TConfigForm::ControlChannelComboBoxChange() {
  const std::string text = S(ControlChannelComboBox->currentText());
  std::string title = text;
  ChannelId id;
  if (text == GetChannelString(ChannelType::Time, 0)) {
    id = ChannelType::Time;
    title = ChannelTitle(ChannelType::Time, text);
    StringGrid1->item(0, 0)->setText(Q(text));
  } else if (Run != nullptr) {
    for (const THWChannel* ch : Run->channelIndex) {
      if (ch->name == text) {
        id = ch->id;
        title = ChannelTitle(id, text);
        StringGrid1->item(0, 0)->setText(Q(ch->name));
        break;
      }
    }
  }
  SetXTitle(title);
  if (TestMap != nullptr && TestMap->Table) TestMap->Table->XChannelId = id;
  settings_.StoreCustomChannels(id, std::nullopt);
  BuildLoadProfile();
}

// Works as for the x channel, but without the time choice, and also sets the tolerance that
// belongs to the new y channel.
void TConfigForm::TargetChannelComboBoxChange() {
  const std::string text = S(TargetChannelComboBox->currentText());
  std::string title = text;
  ChannelId id;
  if (Run != nullptr) {
    for (const THWChannel* ch : Run->channelIndex) {
      if (ch->name == text) {
        id = ch->id;
        title = ChannelTitle(id, text);
        StringGrid1->item(0, 1)->setText(Q(ch->name));
        break;
      }
    }
  }
  SetYTitle(title);
  if (TestMap != nullptr && TestMap->Table) {
    CycleTable& t = *TestMap->Table;
    t.YChannelId = id;
    // Compares the low 15 bits only, so an id with a higher bit set counts as its base type:
    // 0x8005 is treated like 0x0005. The table itself keeps the full id.
    const ChannelId type = ChannelId(id.Value() & 0x7FFF);
    t.Tolerance = type == ChannelType::Speed ? kDefaultSpeedTolerance
                  : type == ChannelType::RPM ? kDefaultRpmTolerance
                                             : kAnyValue;
  }
  settings_.StoreCustomChannels(std::nullopt, id);
  BuildLoadProfile();
}

// The grid holds the focus itself; while a cell's editor is open the editor holds it.
static bool GridFocused(const QTableWidget* grid) { return QApplication::focusWidget() == grid; }

// Adds a row below the current one and opens its x cell for typing. The profile is not rebuilt
// yet, as the new point has no x; leaving the edited cell does that.
void TConfigForm::GridInsertExecute() {
  if (!GridFocused(StringGrid1)) return;
  // With no current cell the row is -1, which becomes 0, so the new row lands at 1, just under the
  // titles.
  const int r = std::max(StringGrid1->currentRow(), 0);
  {
    const QSignalBlocker hold(StringGrid1);
    StringGrid1->insertRow(r + 1);
    StringGrid1->setItem(r + 1, 0, CellItem(QString()));
    StringGrid1->setItem(r + 1, 1, CellItem(QStringLiteral("0")));
  }
  // Outside the block above on purpose of its signal: the change of current cell has to reach
  // GridSelectionChanged.
  StringGrid1->setCurrentCell(r + 1, 0);
  StringGrid1->editItem(StringGrid1->item(r + 1, 0));
}

// Removes the current point, but keeps one point row at all times. With 3 rows, deleting row 2
// leaves the titles and one point; the next Delete finds 2 rows and empties that point instead of
// removing it.
void TConfigForm::GridDeleteExecute() {
  if (!GridFocused(StringGrid1)) return;
  if (StringGrid1->rowCount() > 2) {
    const int r = StringGrid1->currentRow();
    // Neither the title row nor the lack of a current cell (-1) may lead to a removal.
    if (r < 1) return;
    {
      const QSignalBlocker hold(StringGrid1);
      StringGrid1->removeRow(r);
    }
    // Removing a row changes no item, so the rebuild has to be asked for here.
    BuildLoadProfile();
    return;
  }
  // The last point: the table is emptied directly and redrawn, since a reset grid sends no signal
  // that would do it.
  if (TestMap != nullptr && TestMap->Table && TestMap->Table->Count() > 0) {
    TestMap->Table->Clear();
    DrawLoadProfile();
  }
  ResetGrid();
  StringGrid1->editItem(StringGrid1->item(1, 0));
}

void TConfigForm::CycleClearExecute() {
  if (TestMap != nullptr && TestMap->Table) {
    TestMap->Table->Clear();
    DrawLoadProfile();
  }
  ResetGrid();
  // The command may come from the tool bar, with the focus elsewhere; GridDeleteExecute needs no
  // such step because it runs only with the focus on the grid.
  StringGrid1->setFocus();
  StringGrid1->editItem(StringGrid1->item(1, 0));
}

// Starts the dialogs beside the test's current file. A bare name such as \"a.cyc\" has no parent
// folder, so the user data folder is used, as it is when there is no test.
std::string TConfigForm::CycleDialogFolder() const {
  const std::string folder =
      TestMap != nullptr ? std::filesystem::path(TestMap->FileName).parent_path().string() : std::string();
  return folder.empty() ? platform::UserDataFolder() : folder;
}

void TConfigForm::CycleSaveAsExecute() {
  if (TestMap == nullptr) return;
  const QString cycFilter = Q(StrId(1544, "Load Files")) + " (*.cyc)";
  const QString textFilter = Q(StrId(1543, "Text Files")) + " (*.txt)";
  QFileDialog dialog(this);
  dialog.setObjectName("CycleSaveDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({cycFilter, textFilter});
  dialog.setDirectory(Q(CycleDialogFolder()));
  dialog.selectFile(Q(std::filesystem::path(TestMap->FileName).stem().string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::filesystem::path chosen(S(dialog.selectedFiles().first()));
  // The chosen filter decides the format, not the typed ending: \"ramp.txt\" saved under the load
  // file filter becomes \"ramp.cyc\".
  if (dialog.selectedNameFilter() == textFilter) {
    // Has to be set before the export, as ExportCycleText ignores its argument and its form is
    // handed the test itself.
    TestMap->FileName = chosen.replace_extension(".txt").string();
    ExportCycleText(TestMap->FileName);
    return;
  }
  // SaveToFile takes no path, so the name must be in place before the call.
  TestMap->FileName = chosen.replace_extension(".cyc").string();
  if (TestMap->SaveToFile() != kCycleOk) ErrorBox(StrId(1546, "Error Saving File") + ": " + TestMap->FileName);
}

void TConfigForm::CycleOpenExecute() {
  if (TestMap == nullptr) return;
  QFileDialog dialog(this);
  dialog.setObjectName("CycleOpenDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({Q(StrId(1544, "Load Files")) + " (*.cyc)",
                         Q(StrId(1543, "Text Files")) + " (*.txt *.csv *.prn)", Q(StrId(1545, "All Files")) + " (*)"});
  dialog.setDirectory(Q(CycleDialogFolder()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = S(dialog.selectedFiles().first());
  // The version read from the file decides the route, whatever its ending or the chosen filter: a
  // file without the expected version goes to the text import.
  if (CycleMap::ReadFileVersion(path) != kCycleFileVersion) {
    ImportCycleText(path);
    return;
  }
  // Read aside: a file that fails leaves the operator's test as it was.
  CycleMap opened;
  if (opened.LoadFromFile(path) != kCycleOk) {
    ErrorBox(StrId(532, "Error opening load control file.") + " " + path);
    return;
  }
  // Set before the copy, so that the name reaches the test together with the contents.
  opened.FileName = path;
  *TestMap = opened;
  ApplyOpenedCycle(TestMap->FileName);
}

// The form works on a map of its own made from the current test. The test is replaced only when
// the form is accepted and its map has at least one point; cancelling drops that map with the
// form.
void TConfigForm::ImportCycleText(const std::string& fileName) {
  if (TestMap == nullptr) return;
  TCycleImportForm form(this);
  form.Units = Units;
  form.Run = Run;
  form.SourcePath = fileName;
  form.Map = std::make_unique<CycleMap>(TestMap);
  if (form.exec() != QDialog::Accepted) return;
  if (!form.Map->Table || form.Map->Table->Count() == 0) {
    ErrorBox(StrId(532, "Error opening load control file.") + " " + fileName);
    return;
  }
  *TestMap = *form.Map;
  ApplyOpenedCycle(TestMap->FileName);
}

// Unlike the import, the form gets the test itself and not a separate map, and nothing is done
// with its result.
void TConfigForm::ExportCycleText(const std::string&) {
  if (TestMap == nullptr) return;
  TCycleExportForm form(this);
  form.Units = Units;
  form.Run = Run;
  form.Map = TestMap;
  form.exec();
}

// Shared last step of opening and importing, run once the test holds the new contents. The grid is
// refilled before TestComboBoxChange because it is the master copy: a rebuild from the old cells
// would overwrite the points just opened.
void TConfigForm::ApplyOpenedCycle(const std::string&) {
  if (TestMap == nullptr || !TestMap->Table) return;
  settings_.StoreCustomChannels(TestMap->Table->XChannelId, TestMap->Table->YChannelId);
  FillCycleGrid();
  TestComboBoxChange();
}

}  // namespace talmik7
