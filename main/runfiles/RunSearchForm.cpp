/*
 * Builds the search window and runs one background search at a time from it. Search Now turns the
 * controls into criteria, starts search_ and then a timer; each tick moves the runs that have
 * arrived into the list, until the walk reports its end and Finish joins the worker and gives the
 * buttons back. The worker fills only the record inside search_, so widgets are touched on the
 * window's thread alone. active_ spans the time from the click to Finish, a little longer than the
 * walk itself, and keeps a second search from starting. Rows chosen in the list go to the host as
 * full paths.
 */
#include "runfiles/RunSearchForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtText.h"
#include "Resource.h"
#include "runfiles/FolderListing.h"
#include "vcl/Fonts.h"

namespace talmik7::runfiles {

namespace {

// How often the window takes what the walk found: often enough to look live.
constexpr int kPollMs = 50;
// The up-down controls' range of months and days.
constexpr int kMostMonthsOrDays = 999;
// The between range starts this many days before now.
constexpr int kBetweenDays = 30;
// What separates a drive's path from its kind in the list.
const QString kDriveSeparator = "  |  ";

// The order must match the header labels set in the constructor, as Poll and LoadRun1Click address
// cells by these numbers.
enum Column { kRun, kTitle, kDate, kType, kLocation, kRpm };

// Gives the form the criteria use, whole days plus the fraction of the day: noon on 31 December
// 1899 is 1 + 43200000 / 86400000 = 1.5. Day 0 must stay the same as in the search itself, or the
// limits would shift against the file times.
double LocalDateTimeOf(const QDateTime& t) {
  static const QDate dayZero(1899, 12, 30);
  return static_cast<double>(dayZero.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// The host is kept by reference and must outlive the window. An empty start folder falls back to
// the home folder. The widgets are children of the window or its panes, so Qt deletes them with
// it.
TRunSearchForm::TRunSearchForm(QWidget* owner, TRunSearchHost& host, const std::string& startFolder)
    : QDialog(owner), host_(host), startFolder_(startFolder.empty() ? QDir::homePath().toStdString() : startFolder) {
  setObjectName("RunSearchForm");
  setWindowTitle(Q(StrId(1100, "Talmik Search")));
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  setSizeGripEnabled(true);
  resize(900, 520);

  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, this);
  all->addWidget(split, 1);

  // The left pane: what to search for and where.
  auto* scroll = new QScrollArea(split);
  scroll->setWidgetResizable(true);
  scroll->setMinimumWidth(260);
  auto* left = new QWidget(scroll);
  auto* l = new QVBoxLayout(left);
  l->addWidget(new QLabel(Q(StrId(1102, "Search for run files named:")), left));
  runFileEdit = new QLineEdit(left);
  l->addWidget(runFileEdit);
  l->addWidget(new QLabel(Q(StrId(1118, "Search For Titles Containing Text:")), left));
  runTitleEdit = new QLineEdit(left);
  l->addWidget(runTitleEdit);
  l->addWidget(new QLabel(Q(StrId(1101, "Look in:")), left));
  driveCombo = new QComboBox(left);
  l->addWidget(driveCombo);
  auto* buttons = new QHBoxLayout;
  searchNowBtn = new QPushButton(Q(StrId(1105, "Search Now")), left);
  stopSearchBtn = new QPushButton(Q(StrId(1104, "Stop Search")), left);
  buttons->addWidget(searchNowBtn);
  buttons->addWidget(stopSearchBtn);
  l->addLayout(buttons);
  advancedSearchBtn = new QPushButton(Q(StrId(1103, "Advanced Search Options >>")), left);
  l->addWidget(advancedSearchBtn);

  advancedGroup = new QGroupBox(Q(StrId(1106, "Advanced Search Options")), left);
  auto* g = new QGridLayout(advancedGroup);
  notesCheck = new QCheckBox(Q(StrId(1111, "Search Notes")), advancedGroup);
  g->addWidget(notesCheck, 0, 0, 1, 3);
  g->addWidget(new QLabel(Q(StrId(1107, "Runs Containing Text:")), advancedGroup), 1, 0, 1, 3);
  notesEdit = new QLineEdit(advancedGroup);
  g->addWidget(notesEdit, 2, 0, 1, 3);
  dateCheck = new QCheckBox(Q(StrId(1112, "Search Dates")), advancedGroup);
  g->addWidget(dateCheck, 3, 0, 1, 3);
  dateSearchCombo = new QComboBox(advancedGroup);
  // Being editable, the box can hold text that is none of its items; Criteria turns that into
  // TSearchDateKind::Unknown.
  dateSearchCombo->setEditable(true);
  dateSearchCombo->addItem(Q(StrId(1113, "Runs Created")));
  dateSearchCombo->addItem(Q(StrId(1114, "Runs Last Accessed")));
  dateSearchCombo->addItem(Q(StrId(1115, "Runs Modified")));
  dateSearchCombo->setCurrentIndex(0);
  g->addWidget(dateSearchCombo, 4, 0, 1, 3);
  // The three radio buttons share one parent, which is what makes Qt keep just one of them
  // checked.
  inLastMonthsRadio = new QRadioButton(Q(StrId(1116, "in the last:")), advancedGroup);
  inLastDaysRadio = new QRadioButton(Q(StrId(1116, "in the last:")), advancedGroup);
  betweenRadio = new QRadioButton(Q(StrId(1117, "between:")), advancedGroup);
  inLastMonthsRadio->setChecked(true);
  monthsEdit = new QSpinBox(advancedGroup);
  daysEdit = new QSpinBox(advancedGroup);
  for (QSpinBox* s : {monthsEdit, daysEdit}) {
    // The lower limit of 1 means a search from this window never asks for zero or negative months
    // or days.
    s->setRange(1, kMostMonthsOrDays);
    s->setValue(1);
  }
  g->addWidget(inLastMonthsRadio, 5, 0);
  g->addWidget(monthsEdit, 5, 1);
  g->addWidget(new QLabel(Q(StrId(1108, "months")), advancedGroup), 5, 2);
  g->addWidget(inLastDaysRadio, 6, 0);
  g->addWidget(daysEdit, 6, 1);
  g->addWidget(new QLabel(Q(StrId(1109, "days")), advancedGroup), 6, 2);
  g->addWidget(betweenRadio, 7, 0);
  betweenDateLow = new QDateEdit(advancedGroup);
  betweenDateHigh = new QDateEdit(advancedGroup);
  for (QDateEdit* d : {betweenDateLow, betweenDateHigh}) d->setCalendarPopup(true);
  g->addWidget(betweenDateLow, 7, 1, 1, 2);
  g->addWidget(new QLabel(Q(StrId(1110, "and:")), advancedGroup), 8, 0);
  g->addWidget(betweenDateHigh, 8, 1, 1, 2);
  l->addWidget(advancedGroup);
  advancedGroup->hide();
  l->addStretch();
  scroll->setWidget(left);

  // The right pane: the runs found.
  auto* right = new QWidget(split);
  auto* r = new QVBoxLayout(right);
  auto* heading = new QLabel(Q(StrId(1119, "Search Results...")), right);
  QFont big = heading->font();
  big.setPixelSize(21);
  heading->setFont(big);
  r->addWidget(heading);
  ListView1 = new QTreeWidget(right);
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setHeaderLabels({Q(StrId(689, "Run")), Q(StrId(157, "Title")), Q(StrId(158, "Date")),
                              Q(StrId(159, "Type")), Q(StrId(690, "Location")), Q(StrId(331, "RPM"))});
  ListView1->header()->setSectionsClickable(false);
  // With this policy Qt builds the context menu from the list's own actions, so adding LoadRun1 to
  // the list is enough to show it.
  ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  LoadRun1 = new QAction(Q(StrId(1120, "Load Run(s)")), ListView1);
  ListView1->addAction(LoadRun1);
  r->addWidget(ListView1, 1);
  split->addWidget(scroll);
  split->addWidget(right);
  // Extra width goes to the results; the left pane keeps its size.
  split->setStretchFactor(1, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  all->addWidget(StatusBar1);

  poll_ = new QTimer(this);
  // Only set up here: searchNowBtnClick starts the timer and Finish stops it.
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });

  connect(searchNowBtn, &QPushButton::clicked, this, [this] { searchNowBtnClick(); });
  connect(stopSearchBtn, &QPushButton::clicked, this, [this] { stopSearchBtnClick(); });
  connect(advancedSearchBtn, &QPushButton::clicked, this,
          [this] { advancedGroup->setVisible(!advancedGroup->isVisible()); });
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{notesCheck, dateCheck, inLastMonthsRadio, inLastDaysRadio, betweenRadio})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
  // This signal comes only from a choice the operator makes, not from setCurrentIndex, so putting
  // the index back in driveComboChange does not call it again.
  connect(driveCombo, &QComboBox::activated, this, [this] { driveComboChange(); });
  connect(LoadRun1, &QAction::triggered, this, [this] { LoadRun1Click(); });
  // A double click loads the whole selection, just as the menu does.
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { LoadRun1Click(); });
  connect(runFileEdit, &QLineEdit::returnPressed, this, [this] { searchNowBtnClick(); });
  connect(runTitleEdit, &QLineEdit::returnPressed, this, [this] { searchNowBtnClick(); });

  getAvailDrives();
  // Taken once and kept: the time of day of this moment goes into both bounds of the between
  // range, however late the search is started.
  shownAt_ = QDateTime::currentDateTime();
  betweenDateHigh->setDate(shownAt_.date());
  // A window opened on 31 March starts with 1 March as the lower date.
  betweenDateLow->setDate(shownAt_.addDays(-kBetweenDays).date());
  // The first radio button was checked before the signals were connected, so the initial state has
  // to be worked out by a direct call.
  UpdateEnabled();
  runFileEdit->setFocus();
}

TRunSearchForm::~TRunSearchForm() {
  // The wait lasts until the walk next looks at its flag.
  search_.Stop();
  search_.Join();
}

// Fills the list with the drives, then "Browse...", then the start folder, which is chosen. The
// item data holds the bare path that Criteria reads, while the text is only for show; "Browse..."
// has no data.
void TRunSearchForm::getAvailDrives() {
  const QSignalBlocker quiet(driveCombo);
  driveCombo->clear();
  for (const DriveInfo& d : MountedDrives()) {
    const std::string kind = d.Removable ? StrId(1121, " [Floppy] ") : StrId(1122, " [Hard Disk] ");
    driveCombo->addItem(Q(d.Path) + kDriveSeparator + Q(kind), Q(d.Path));
  }
  driveCombo->addItem(Q(StrId(28, "Browse...")));
  driveCombo->addItem(Q(startFolder_), Q(startFolder_));
  startFolderIndex_ = driveCombo->count() - 1;
  driveCombo->setCurrentIndex(startFolderIndex_);
}

void TRunSearchForm::driveComboChange() {
  // Choosing any other entry needs no work here, since Criteria reads the current entry when a
  // search starts.
  if (driveCombo->currentText() != Q(StrId(28, "Browse..."))) return;
  const QString chosen = QFileDialog::getExistingDirectory(this, Q(StrId(13, "Select Search Directory")),
                                                           Q(startFolder_), QFileDialog::DontUseNativeDialog);
  const QSignalBlocker quiet(driveCombo);
  if (chosen.isEmpty()) {
    // Back to an entry with a path: if "Browse..." stayed chosen, the search would have no folder
    // to start from.
    driveCombo->setCurrentIndex(startFolderIndex_);
    return;
  }
  // The next folder dialog opens here. The folder also becomes an entry of its own, with its path
  // as data like the drives.
  startFolder_ = chosen.toStdString();
  driveCombo->addItem(chosen, chosen);
  driveCombo->setCurrentIndex(driveCombo->count() - 1);
}

// Works out each state anew from the check boxes, radio buttons and active_, so a caller need not
// say what changed. It must run after active_ is set or cleared, or the two search buttons show
// the old state.
void TRunSearchForm::UpdateEnabled() {
  const bool dates = dateCheck->isChecked();
  notesEdit->setEnabled(notesCheck->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{dateSearchCombo, inLastMonthsRadio, inLastDaysRadio, betweenRadio})
    w->setEnabled(dates);
  monthsEdit->setEnabled(dates && inLastMonthsRadio->isChecked());
  daysEdit->setEnabled(dates && inLastDaysRadio->isChecked());
  betweenDateLow->setEnabled(dates && betweenRadio->isChecked());
  betweenDateHigh->setEnabled(dates && betweenRadio->isChecked());
  const bool running = Searching();
  searchNowBtn->setEnabled(!running);
  stopSearchBtn->setEnabled(running);
}

TRunSearchCriteria TRunSearchForm::Criteria(double now) const {
  TRunSearchCriteria c;
  const QString where = driveCombo->currentData().toString();
  // A full path typed in the name field wins over the folder chosen in the list; a relative one is
  // added to it.
  SplitSearchMask(runFileEdit->text().toStdString(), where.toStdString(), c.Folder, c.NameMask);
  c.Title = runTitleEdit->text().trimmed().toStdString();
  c.SearchNotes = notesCheck->isChecked();
  c.Notes = notesEdit->text().trimmed().toStdString();
  c.SearchDates = dateCheck->isChecked();
  const QString kind = dateSearchCombo->currentText();
  // The text is compared, not the index, because typing into the box can leave the index on the
  // item chosen before.
  c.DateKind = kind == dateSearchCombo->itemText(0)   ? TSearchDateKind::Created
               : kind == dateSearchCombo->itemText(1) ? TSearchDateKind::Accessed
               : kind == dateSearchCombo->itemText(2) ? TSearchDateKind::Modified
                                                      : TSearchDateKind::Unknown;
  c.Range = inLastMonthsRadio->isChecked() ? TSearchDateRange::LastMonths
            : inLastDaysRadio->isChecked() ? TSearchDateRange::LastDays
            : betweenRadio->isChecked()    ? TSearchDateRange::Between
                                           : TSearchDateRange::None;
  c.Months = monthsEdit->value();
  c.Days = daysEdit->value();
  // The pickers show a date; both bounds carry the time of day the window opened at.
  c.Low = LocalDateTimeOf(QDateTime(betweenDateLow->date(), shownAt_.time()));
  // In a window opened at 15:00 both bounds end in .625, that is 15 / 24.
  c.High = LocalDateTimeOf(QDateTime(betweenDateHigh->date(), shownAt_.time()));
  c.Now = now;
  return c;
}

// Stays true after the walk has ended until Finish has run, so the last runs are listed before a
// new search can clear the list.
bool TRunSearchForm::Searching() const { return active_; }

void TRunSearchForm::searchNowBtnClick() {
  // The Return key in the two edit fields comes here too, even while the button is disabled.
  if (active_) return;
  FoundCount = 0;
  ListView1->clear();
  runTitleEdit->setText(runTitleEdit->text().trimmed());
  const TRunSearchCriteria c = Criteria(LocalDateTimeOf(QDateTime::currentDateTime()));
  // Set before UpdateEnabled, which reads it.
  active_ = true;
  search_.Start(c);
  // The walk may not have named a folder yet, so the start folder is shown until the first tick.
  StatusBar1->showMessage(QString::number(FoundCount) + Q(StrId(1130, " Found - Searching: ")) + Q(c.Folder));
  UpdateEnabled();
  poll_->start();
}

// Only raises the flag. The buttons change once Poll sees the walk ended, and runs found up to
// then are still listed.
void TRunSearchForm::stopSearchBtnClick() {
  search_.Stop();
  StatusBar1->showMessage(Q(StrId(5, "Search Stopped")));
}

// The rows are added before Running is looked at, because the last batch arrives together with
// Running false and would otherwise be lost.
void TRunSearchForm::Poll() {
  TRunSearch::TProgress p = search_.Take();
  for (const TFoundRun& run : p.NewRuns) {
    // Giving the list as parent appends the row and hands its ownership to the list.
    auto* row = new QTreeWidgetItem(ListView1);
    row->setText(kRun, Q(run.Name));
    row->setText(kTitle, Q(run.Title));
    row->setText(kDate, Q(run.DateText));
    row->setText(kType, Q(run.Code));
    row->setText(kLocation, Q(run.Folder));
    ++FoundCount;
  }
  if (!p.NewRuns.empty())
    for (int c = 0; c < ListView1->columnCount(); ++c) ListView1->resizeColumnToContents(c);
  if (p.Running) {
    // Once a stop is asked for, "Search Stopped" stays in the status bar instead of being
    // overwritten by the next tick.
    if (!search_.StopRequested())
      StatusBar1->showMessage(QString::number(FoundCount) + Q(StrId(1130, " Found - Searching: ")) + Q(p.Folder));
    return;
  }
  Finish();
}

void TRunSearchForm::Finish() {
  poll_->stop();
  // Hardly waits: the worker cleared its running state just before and has only the promise left
  // to finish.
  search_.Join();
  active_ = false;
  if (FoundCount > 0) {
    // The flag keeps its value until the next Start. A stop pressed after the walk ended but
    // before this tick therefore still counts as ended by the user.
    const bool stopped = search_.StopRequested();
    StatusBar1->showMessage(QString::number(FoundCount) + Q(stopped ? StrId(1131, " Found - Search Ended By User.")
                                                                    : StrId(1128, " Found - Search Complete.")));
  } else {
    // This row has no location and cannot be selected; LoadRun1Click skips it on either ground.
    auto* none = new QTreeWidgetItem(ListView1);
    none->setText(kRun, Q(StrId(1129, "No Files Found!")));
    none->setFlags(Qt::ItemIsEnabled);
  }
  UpdateEnabled();
}

// Loads the selected runs in list order. The paths are gathered first, so the list is not being
// read while the host loads. Each row is deselected as it is taken, so a later call does not load
// it again.
void TRunSearchForm::LoadRun1Click() {
  std::vector<std::string> paths;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView1->topLevelItem(i);
    if (!row->isSelected() || row->text(kLocation).isEmpty()) continue;
    // The location ends in "/", so the two cells join to the full path.
    paths.push_back((row->text(kLocation) + row->text(kRun)).toStdString());
    row->setSelected(false);
  }
  for (const std::string& path : paths) host_.LoadFoundRun(path);
  // Called once after the last run, and also when nothing was selected.
  host_.FoundRunsLoaded();
}

void TRunSearchForm::closeEvent(QCloseEvent* event) {
  // Does not wait for the worker. While the window object exists, the timer goes on behind the
  // closed window until Finish has run.
  search_.Stop();
  QDialog::closeEvent(event);
}

void TRunSearchForm::reject() {
  // Escape reaches a dialog through here and not through closeEvent, so both raise the flag.
  search_.Stop();
  QDialog::reject();
}

}  // namespace talmik7::runfiles
