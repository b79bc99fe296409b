// The Channels page of the OBD-II dialog: the vehicle's parameters with
// their state, a filter, sorting, the Enable/Disable/Verify loops with
// their progress popup, and where the enabled set is saved.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "QtText.h"
#include "obd/ArvilInterface.h"
#include "obd/FormLinqordvConfig.h"
#include "obd/LinqordvAcqSysType.h"
#include "obd/ObdWindows.h"

namespace talmik7::obd {

namespace {

// In header order: 150 + 4 * 75 = 450 pixels of the list's 588.
constexpr int kColumnWidths[] = {150, 75, 75, 75, 75};
constexpr std::uint16_t kMinimumPerChannelMs = 100;

// The row holds a plain pointer put there by FillChannelList, so it does not keep the channel
// alive. A row without that data gives null, which ShowChannelItem can show.
ChannelBase* RowChannel(const QTreeWidgetItem* item) {
  return static_cast<ChannelBase*>(item->data(0, Qt::UserRole).value<void*>());
}

// Rows compare by their texts, letter case ignored, in the locale's order.
class ChannelItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // The column comes from the tree, so the same operator serves whichever column ColumnClick
  // sorts; an item outside a tree compares by column 0. Texts that differ only in case compare
  // equal, and neither is then less than the other, as sorting requires.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return QString::localeAwareCompare(text(column).toLower(), other.text(column).toLower()) < 0;
  }
};

}  // namespace

// Makes the controls with English texts and default states only. Translate later replaces the
// texts, finding several widgets by the object names set here, and LoadSettings sets the states,
// so a renamed object must be renamed there too.
void TFormLinqordvConfig::BuildChannelPage(QWidget* page) {
  LstvChannels = new QTreeWidget(page);
  LstvChannels->setObjectName("LstvChannels");
  LstvChannels->setGeometry(8, 8, 588, 250);
  LstvChannels->setRootIsDecorated(false);
  LstvChannels->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LstvChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
  LstvChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstvChannels->setColumnCount(5);
  LstvChannels->setHeaderLabels({"Name", "Abrev", "Enhanced", "Enabled", "Supported"});
  for (int c = 0; c < 5; ++c) LstvChannels->setColumnWidth(c, kColumnWidths[c]);
  LstvChannels->header()->setSectionsClickable(true);
  QObject::connect(LstvChannels->header(), &QHeaderView::sectionClicked, this, &TFormLinqordvConfig::ColumnClick);
  // The widget context limits select-all to the moments when the list has the focus, so the same
  // key in the two text fields still selects their text.
  auto* all = new QShortcut(QKeySequence::SelectAll, LstvChannels, nullptr, nullptr, Qt::WidgetShortcut);
  QObject::connect(all, &QShortcut::activated, LstvChannels, &QTreeWidget::selectAll);

  // The buttons share one row and size and differ in x alone: 90 wide with a gap of 6 gives 8, 104
  // and 200.
  auto button = [&](const char* name, const char* text, int x) {
    auto* b = new QPushButton(text, page);
    b->setObjectName(name);
    b->setGeometry(x, 264, 90, 26);
    return b;
  };
  BtnVerify = button("BtnVerify", "Verify", 8);
  BtnEnable = button("BtnEnable", "Enable", 104);
  BtnDisable = button("BtnDisable", "Disable", 200);
  QObject::connect(BtnEnable, &QPushButton::clicked, this, [this] { RunChannelAction(Action::Enable); });
  QObject::connect(BtnDisable, &QPushButton::clicked, this, [this] { RunChannelAction(Action::Disable); });
  QObject::connect(BtnVerify, &QPushButton::clicked, this, [this] { RunChannelAction(Action::Verify); });

  auto* tabs = new QTabWidget(page);
  tabs->setObjectName("PCChannels");
  tabs->setGeometry(8, 296, 588, 150);
  // Both pages are made without a parent because addTab takes them over below.
  auto* filter = new QWidget;
  filter->setObjectName("TSChannelFilter");
  auto* manage = new QWidget;
  manage->setObjectName("TSChannelManage");
  tabs->addTab(filter, "Filter");
  tabs->addTab(manage, "Active Channels");

  auto* grid = new QGridLayout(filter);
  auto check = [&](const char* name, const char* text, int row, int col) {
    auto* b = new QCheckBox(text, filter);
    b->setObjectName(name);
    grid->addWidget(b, row, col);
    return b;
  };
  ChkSupported = check("ChkSupported", "Supported", 0, 0);
  ChkUnsupported = check("ChkUnsupported", "Unsupported", 1, 0);
  ChkUnknown = check("ChkUnknown", "Unknown", 2, 0);
  ChkEnabled = check("ChkEnabled", "Enabled", 0, 1);
  ChkDisabled = check("ChkDisabled", "Disabled", 1, 1);
  ChkEnhanced = check("ChkEnhanced", "Enhanced", 0, 2);
  ChkGeneric = check("ChkGeneric", "Generic", 1, 2);
  auto* l13 = new QLabel("Name Includes:", filter);
  l13->setObjectName("Lbl13");
  auto* l14 = new QLabel("Abrev Includes:", filter);
  l14->setObjectName("Lbl14");
  TxtName = new QLineEdit(filter);
  TxtName->setObjectName("TxtName");
  TxtAbrev = new QLineEdit(filter);
  TxtAbrev->setObjectName("TxtAbrev");
  grid->addWidget(l13, 0, 3);
  grid->addWidget(TxtName, 0, 4);
  grid->addWidget(l14, 1, 3);
  grid->addWidget(TxtAbrev, 1, 4);
  // Radio buttons exclude each other within one parent. And/Or get a small widget of their own,
  // and the path pair further down has the manage page as parent, so the two choices stay
  // independent.
  auto* modes = new QWidget(filter);
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  RdoAnd = new QRadioButton("And", modes);
  RdoAnd->setObjectName("RdoAnd");
  RdoAnd->setChecked(true);
  RdoOr = new QRadioButton("Or", modes);
  RdoOr->setObjectName("RdoOr");
  modeRow->addWidget(RdoAnd);
  modeRow->addWidget(RdoOr);
  grid->addWidget(modes, 2, 3, 1, 2);
  BtnApplyFilter = new QPushButton("Apply", filter);
  BtnApplyFilter->setObjectName("BtnApplyFilter");
  BtnClearFilter = new QPushButton("Clear", filter);
  BtnClearFilter->setObjectName("BtnClearFilter");
  grid->addWidget(BtnApplyFilter, 0, 5);
  grid->addWidget(BtnClearFilter, 1, 5);
  // Ticking a box or typing does not change the rows; the filter acts on Apply, Clear or Enter in
  // a text field.
  QObject::connect(BtnApplyFilter, &QPushButton::clicked, this, &TFormLinqordvConfig::ApplyFilter);
  QObject::connect(BtnClearFilter, &QPushButton::clicked, this, &TFormLinqordvConfig::ClearFilter);
  QObject::connect(TxtName, &QLineEdit::returnPressed, this, &TFormLinqordvConfig::ApplyFilter);
  QObject::connect(TxtAbrev, &QLineEdit::returnPressed, this, &TFormLinqordvConfig::ApplyFilter);

  auto* mgrid = new QGridLayout(manage);
  auto* l15 = new QLabel("Save/Load currently enabled active channels to:", manage);
  l15->setObjectName("Lbl15");
  RdoDefault = new QRadioButton("Default Path", manage);
  RdoDefault->setObjectName("RdoDefault");
  RdoDefault->setChecked(true);
  RdoActive = new QRadioButton("Current Run Path", manage);
  RdoActive->setObjectName("RdoActive");
  auto* l16 = new QLabel("Save enabled channels now:", manage);
  l16->setObjectName("Lbl16");
  BtnSaveEnabled = new QPushButton("Save", manage);
  BtnSaveEnabled->setObjectName("BtnSaveEnabled");
  ChkAutosave = new QCheckBox("Auto-save on Exit", manage);
  ChkAutosave->setObjectName("ChkAutosave");
  ChkAutosave->setChecked(true);
  mgrid->addWidget(l15, 0, 0, 1, 2);
  mgrid->addWidget(RdoDefault, 1, 0);
  mgrid->addWidget(RdoActive, 1, 1);
  mgrid->addWidget(l16, 2, 0);
  mgrid->addWidget(BtnSaveEnabled, 2, 1);
  mgrid->addWidget(ChkAutosave, 3, 0);
  // The clicked signal comes from the user and not from setChecked, so LoadSettings can set these
  // buttons without starting LocationClick and its new enumeration.
  QObject::connect(RdoDefault, &QRadioButton::clicked, this, &TFormLinqordvConfig::LocationClick);
  QObject::connect(RdoActive, &QRadioButton::clicked, this, &TFormLinqordvConfig::LocationClick);
  QObject::connect(BtnSaveEnabled, &QPushButton::clicked, this, [this] { module_.SaveSelection(); });
}

// The one place where controls become a filter. FillChannelList and SaveSettings both use it, so
// the rows and the stored record follow the same reading. The texts are taken as typed, blanks
// included.
ChannelFilter TFormLinqordvConfig::FilterFromControls() const {
  ChannelFilter f;
  f.andMode = RdoAnd->isChecked();
  f.enabled = ChkEnabled->isChecked();
  f.disabled = ChkDisabled->isChecked();
  f.supported = ChkSupported->isChecked();
  f.unsupported = ChkUnsupported->isChecked();
  f.unknown = ChkUnknown->isChecked();
  f.enhanced = ChkEnhanced->isChecked();
  f.generic = ChkGeneric->isChecked();
  f.name = S(TxtName->text());
  f.abbreviation = S(TxtAbrev->text());
  return f;
}

// Rebuilds the rows from the channels that pass the filter, in the order of AllChannels, and
// returns how many there are. Clearing deletes the old items and with them the selection, so this
// must not run while RunChannelAction holds row pointers.
int TFormLinqordvConfig::FillChannelList() {
  LstvChannels->setSortingEnabled(false);
  LstvChannels->clear();
  const ChannelFilter filter = FilterFromControls();
  for (const auto& c : arvil_.AllChannels()) {
    if (!filter.Passes(*c)) continue;
    auto* item = new ChannelItem(LstvChannels);
    // The channel stays owned by arvil_. After anything that replaces the channels, the rows have
    // to be filled again before they are used.
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(c.get())));
    ShowChannelItem(item);
  }
  return LstvChannels->topLevelItemCount();
}

// Rewrites the texts of one row from its channel's present state. The filter is not asked again,
// so after an Enable or Disable a row that no longer passes stays visible until the next fill.
void TFormLinqordvConfig::ShowChannelItem(QTreeWidgetItem* item) {
  const ChannelBase* c = RowChannel(item);
  if (!c) {
    for (int col = 1; col < LstvChannels->columnCount(); ++col) item->setText(col, "NULL");
    return;
  }
  const RowTexts r = ChannelRow(*c, "Yes", "Enabled", "Disabled", "Supported", "Unsupported", "Unknown");
  for (int col = 0; col < 5; ++col) item->setText(col, Q(r.cells[col]));
}

// sortDirection_ holds what the next click on a column does: 1 means descending, 0 or -1
// ascending. Three clicks on column 2 read 0, 1, -1 and sort ascending, descending, ascending. The
// other columns go back to 0, so each of them starts ascending again.
void TFormLinqordvConfig::ColumnClick(int column) {
  if (column < 0 || column >= 5) return;
  sortColumn_ = column;
  const int direction = sortDirection_[column];
  LstvChannels->sortItems(column, direction > 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  const int next = direction > 0 ? -1 : 1;
  std::fill(std::begin(sortDirection_), std::end(sortDirection_), 0);
  sortDirection_[column] = next;
}

// Disabling the tab widget disables all its pages at once. Closing the window by other means still
// reaches done(), which checks loopRunning_ for itself.
void TFormLinqordvConfig::SetLoopControls(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(PCConfig), static_cast<QWidget*>(BtnClose)}) w->setEnabled(enabled);
}

// Runs one action over the selected rows, one channel at a time on the GUI thread, with the popup
// showing the time left. With nothing selected the popup is shown and hidden again and no channel
// is touched.
void TFormLinqordvConfig::RunChannelAction(Action action) {
  // processEvents below can deliver further events in the middle of a loop; a second loop must not
  // start inside the first.
  if (loopRunning_) return;
  if (action == Action::Enable) arvil_.ClearChannelsDisabled();
  // The rows are collected before the work starts, top to bottom as displayed, so the total for
  // the estimate is fixed.
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < LstvChannels->topLevelItemCount(); ++i)
    if (LstvChannels->topLevelItem(i)->isSelected()) rows.push_back(LstvChannels->topLevelItem(i));
  const unsigned total = static_cast<unsigned>(rows.size());
  // Null when the host is not an ObdWindows; the loop then has no Cancel button and runs to its
  // end.
  ObdWindows* windows = dynamic_cast<ObdWindows*>(&arvil_.Host());
  if (windows) {
    windows->Status().BtnCancel->show();
    // A cancel left over from an earlier run would otherwise end this one before its first row.
    windows->Status().cancelled = false;
    windows->Status().CenterOver(this);
  }
  const QString texts[] = {T(1763, "Enabling Channels. "), T(1764, "Disabling Channels. "),
                           T(1765, "Verifying Channel Status. ")};
  // The action's value is the index, so the order of the texts must follow the Action enum.
  const QString actionText = texts[static_cast<int>(action)] + T(1762, "Time Remaining: ");
  // Nothing that may clear the rows or reset the link runs while the loop
  // walks them: the controls and the status tick wait for it.
  loopRunning_ = true;
  SetLoopControls(false);
  // The read thread must not pull the list the loop changes.
  QElapsedTimer elapsed;
  elapsed.start();
  std::int64_t estimate = 0;
  unsigned n = total;
  arvil_.Host().ShowStatus(S(actionText) + FormatHms(estimate));
  for (QTreeWidgetItem* row : rows) {
    // Cancel takes effect between rows: the channel in work is finished, and those already done
    // keep their new state.
    if (windows && windows->Status().cancelled) break;
    arvil_.Host().ShowStatus(S(actionText) + FormatHms(estimate));
    ChannelBase* c = RowChannel(row);
    if (action == Action::Enable)
      arvil_.EnableChannel(c, false);
    else if (action == Action::Disable)
      arvil_.DisableChannel(c);
    else
      arvil_.VerifyChannel(c);
    // n counts the rows still to do and drops before the estimate is made: after 3 of 10 rows it
    // is 7.
    --n;
    ShowChannelItem(row);
    // Lets the popup repaint and a click on its Cancel arrive while the loop holds the GUI thread.
    QApplication::processEvents();
    estimate = EstimateRemaining(elapsed.elapsed(), total, n, kMinimumPerChannelMs);
  }
  arvil_.Host().HideStatus();
  if (windows) {
    windows->Status().BtnCancel->hide();
    windows->Status().CenterOnOwner();
  }
  SetLoopControls(true);
  loopRunning_ = false;
}

void TFormLinqordvConfig::ApplyFilter() {
  FillChannelList();
  SaveSettings();
}

// The And/Or choice is left as it is; only the boxes and the two texts are emptied.
void TFormLinqordvConfig::ClearFilter() {
  for (QCheckBox* b : {ChkSupported, ChkUnsupported, ChkUnknown, ChkEnabled, ChkDisabled, ChkEnhanced, ChkGeneric})
    b->setChecked(false);
  TxtName->clear();
  TxtAbrev->clear();
  FillChannelList();
  SaveSettings();
}

// The settings are stored first, so the new location is already on record when the channels are
// enumerated. The refill follows because the rows point at channels from before the enumeration.
void TFormLinqordvConfig::LocationClick() {
  SaveSettings();
  arvil_.EnumerateChannels();
  FillChannelList();
}

// Sets the controls only. The rows do not follow by themselves, so callers fill the list
// afterwards.
void TFormLinqordvConfig::LoadSettings() {
  const ChannelPageSettings s = ChannelPageSettings::Load();
  (s.filter.andMode ? RdoAnd : RdoOr)->setChecked(true);
  ChkEnabled->setChecked(s.filter.enabled);
  ChkDisabled->setChecked(s.filter.disabled);
  ChkSupported->setChecked(s.filter.supported);
  ChkUnsupported->setChecked(s.filter.unsupported);
  ChkUnknown->setChecked(s.filter.unknown);
  ChkEnhanced->setChecked(s.filter.enhanced);
  ChkGeneric->setChecked(s.filter.generic);
  ChkAutosave->setChecked(s.autosave);
  TxtName->setText(Q(s.filter.name));
  TxtAbrev->setText(Q(s.filter.abbreviation));
  (s.useDefaultPath ? RdoDefault : RdoActive)->setChecked(true);
}

// Stores what the controls show, including filter changes not yet applied. LoadSettings must have
// run before, or the controls' initial states would replace the stored ones.
void TFormLinqordvConfig::SaveSettings() {
  ChannelPageSettings s;
  s.useDefaultPath = RdoDefault->isChecked();
  s.autosave = ChkAutosave->isChecked();
  s.filter = FilterFromControls();
  s.Save();
}

}  // namespace talmik7::obd
