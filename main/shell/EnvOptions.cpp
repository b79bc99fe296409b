// The environment options dialog.
#include "EnvOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "LanguageNames.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "UnitRecords.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/StringText.h"

namespace talmik7::shell {

namespace {

// A preset holds one drop-down position for each of the unit types 1 to 12, with type t at element
// t - 1. The numbers are positions, not unit ids, so they depend on the order in which
// BuildUnitControls adds the units: the 2 in kMetric picks the third entry of type 2's box.
constexpr int kPresetTypes = 12;
constexpr int kRowsPerColumn = 7;
using Preset = std::array<int, kPresetTypes>;
constexpr Preset kSAE = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Preset kMetric = {0, 2, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr Preset kJapanese = {0, 2, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1};
}  // namespace

TRadioGroup::TRadioGroup(QWidget* parent, int columns) : QWidget(parent), columns_(columns) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new QGroupBox(this);
  outer->addWidget(box_);
  new QGridLayout(box_);
  group_ = new QButtonGroup(this);
  // idClicked comes from the user's clicks only, so SetItemIndex does not run OnClick. The
  // callback is tested at click time because it is assigned after construction.
  connect(group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) OnClick();
  });
}

void TRadioGroup::SetTitle(const QString& title) { box_->setTitle(title); }

// Replaces all buttons, and the checked item is lost with them; a caller that wants it back must
// call SetItemIndex afterwards. Items run down the columns: eight items in two columns give (8 +
// 1) / 2 = 4 rows, so item 5 lands in row 1, column 1.
void TRadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* b : group_->buttons()) {
    group_->removeButton(b);
    delete b;
  }
  auto* grid = static_cast<QGridLayout*>(box_->layout());
  const int rows = (items.size() + columns_ - 1) / columns_;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], box_);
    group_->addButton(b, i);
    grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
  }
}

int TRadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }
int TRadioGroup::ItemIndex() const { return group_->checkedId(); }
QRadioButton* TRadioGroup::Button(int index) const { return static_cast<QRadioButton*>(group_->button(index)); }

// An index without a button clears the selection. An exclusive group does not let its checked
// button be unchecked, so exclusivity is lifted for that one step.
void TRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = group_->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* c = group_->checkedButton()) {
    group_->setExclusive(false);
    c->setChecked(false);
    group_->setExclusive(true);
  }
}

// Creates the widgets and their connections only. Final captions, the language list and the unit
// boxes come from LocalizeCaptions, which FormShow runs before the dialog opens.
TEnvOptionsForm::TEnvOptionsForm(QWidget* owner, TDllData* data, std::function<void()> saveCallback)
    : QDialog(owner), data_(data), save_(std::move(saveCallback)) {
  setObjectName("EnvOptionsForm");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  top->addWidget(PageControl1);

  GeneralTab = new QWidget;
  auto* general = new QGridLayout(GeneralTab);
  LangRadioGroup = new TRadioGroup(GeneralTab, 2);
  // Remembers the choice outside the group, so LocalizeCaptions can rebuild the list and check the
  // same language again.
  LangRadioGroup->OnClick = [this] { LanguageIndex = LangRadioGroup->ItemIndex(); };
  ToolbarRadio = new TRadioGroup(GeneralTab);
  UserLevelRadio = new TRadioGroup(GeneralTab);
  SaveOnExitCheck = new QCheckBox(GeneralTab);
  CheckBoxFullChannelList = new QCheckBox(GeneralTab);
  CheckBoxCleanRPMData = new QCheckBox(GeneralTab);
  general->addWidget(LangRadioGroup, 0, 0, 2, 1);
  general->addWidget(ToolbarRadio, 0, 1);
  general->addWidget(UserLevelRadio, 1, 1);
  general->addWidget(SaveOnExitCheck, 2, 0, 1, 2);
  general->addWidget(CheckBoxFullChannelList, 3, 0, 1, 2);
  general->addWidget(CheckBoxCleanRPMData, 4, 0, 1, 2);
  general->setRowStretch(5, 1);

  UnitsTab = new QWidget;
  auto* units = new QVBoxLayout(UnitsTab);
  PreDefinedUnitsGroup = new QGroupBox(UnitsTab);
  auto* presets = new QHBoxLayout(PreDefinedUnitsGroup);
  SAEUnitsRadio = new QRadioButton("SAE", PreDefinedUnitsGroup);
  JapanUnitsRadio = new QRadioButton("Japanese", PreDefinedUnitsGroup);
  MetricUnitsRadio = new QRadioButton("Metric", PreDefinedUnitsGroup);
  for (QRadioButton* r : {SAEUnitsRadio, JapanUnitsRadio, MetricUnitsRadio}) {
    r->setAutoExclusive(false);  // all three can be unchecked when no preset matches
    presets->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, r] { UnitsRadioClick(r); });
  }
  UnitsGroupBox = new QGroupBox(UnitsTab);
  new QGridLayout(UnitsGroupBox);
  units->addWidget(PreDefinedUnitsGroup);
  units->addWidget(UnitsGroupBox);
  units->addStretch(1);

  PageControl1->addTab(GeneralTab, "General");
  PageControl1->addTab(UnitsTab, "Default Units");
  PageControl1->setCurrentIndex(0);

  auto* buttons = new QHBoxLayout;
  ButtonSaveDefaults = new QPushButton(this);
  ButtonOK = new QPushButton(this);
  ButtonCancel = new QPushButton(this);
  ButtonOK->setDefault(true);
  buttons->addWidget(ButtonSaveDefaults);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  top->addLayout(buttons);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { EnvDialogOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonSaveDefaults, &QPushButton::clicked, this, [this] { SaveCurrentSettingsBtnClick(); });
}

TEnvOptionsForm::~TEnvOptionsForm() { FreeUnitControls(); }

// The reject() in FormShow comes before the dialog's event loop and would not keep it from
// opening, so missing data is tested again here.
int TEnvOptionsForm::exec() {
  FormShow();
  if (!data_) return QDialog::Rejected;
  return QDialog::exec();
}

// The order matters: LocalizeCaptions creates the unit boxes whose positions MatchUnitPreset then
// compares.
void TEnvOptionsForm::FormShow() {
  if (!data_) {
    platform::MessageBox(StrId(1001, "Error Loading Form\r\nReturning To Talmik"), "Error", platform::MB_OK);
    reject();
    return;
  }
  LocalizeCaptions();
  MatchUnitPreset();
}

// Ends by rebuilding the unit boxes from the data set, so running it again drops unit choices that
// were not applied yet.
void TEnvOptionsForm::LocalizeCaptions() {
  // Only a language whose font is installed gives the dialog that font.
  const unsigned installed = (JapaneseAvailable ? kJapaneseFormFont : 0u) | (ChineseAvailable ? kChineseFormFont : 0u);
  if (QFont font; LanguageFormFont(font, installed)) setFont(font);

  setWindowTitle(S(800, "Environment Options"));
  PageControl1->setTabText(0, S(1012, "General"));
  PageControl1->setTabText(1, S(1000, "Default Units"));
  LangRadioGroup->SetTitle(S(1013, "Language"));
  ToolbarRadio->SetTitle(S(1009, "Toolbar Size"));
  // SetItems deletes the buttons, so the choice is carried over by index; -1 leaves both
  // unchecked.
  const int toolbar = ToolbarRadio->ItemIndex();
  ToolbarRadio->SetItems({S(1010, "Small"), S(1011, "Large")});
  ToolbarRadio->SetItemIndex(toolbar);
  UserLevelRadio->SetTitle(S(1008, "User Level"));
  SaveOnExitCheck->setText(S(1007, "Save Changes On Exit"));
  CheckBoxFullChannelList->setText(S(1014, "Show Complete Channel List on Graph."));
  CheckBoxCleanRPMData->setText(S(1015, "Use Advanced RPM filtering (improves readability of some RPM signals)"));
  PreDefinedUnitsGroup->setTitle(S(1002, "Pre-Defined Units"));
  SAEUnitsRadio->setText(S(1003, "SAE"));
  JapanUnitsRadio->setText(S(1004, "Japanese"));
  MetricUnitsRadio->setText(S(1005, "Metric"));
  ButtonOK->setText(S(1, "OK"));
  ButtonCancel->setText(S(2, "Cancel"));
  ButtonSaveDefaults->setText(S(1006, "Save Current Settings"));

  // The order of this list gives LanguageIndex its meaning: 0 is the system default, 1 English.
  // Chinese is 8 when Japanese is listed and 7 when it is not, so both availability flags must be
  // set before the list is built.
  QStringList langs = {S(883, "System Default"),
                       WithOwnName(1033, S(874, "English")),
                       WithOwnName(1043, S(875, "Dutch")),
                       WithOwnName(1031, S(876, "German")),
                       WithOwnName(1034, S(877, "Spanish")),
                       WithOwnName(1036, S(878, "French")),
                       WithOwnName(1040, S(879, "Italian"))};
  if (JapaneseAvailable) langs << WithOwnName(1041, S(880, "Japanese"));
  if (ChineseAvailable) langs << WithOwnName(2052, S(884, "Chinese"));
  LangRadioGroup->SetItems(langs);
  if (LanguageIndex >= 0 && LanguageIndex < langs.size()) LangRadioGroup->SetItemIndex(LanguageIndex);

  BuildUnitControls();
}

// Units that ApplyUnits moved into the data set are no longer held by known_, so clearing it frees
// only those not taken.
void TEnvOptionsForm::FreeUnitControls() {
  for (QComboBox* c : UnitCombos) delete c;
  for (QLabel* l : UnitLabels) delete l;
  UnitCombos.clear();
  UnitLabels.clear();
  known_.clear();
}

// Works in two passes: first one box for each unit type of the data set, then the known units are
// dealt out to the box of their type.
void TEnvOptionsForm::BuildUnitControls() {
  FreeUnitControls();
  if (!data_) return;
  LoadKnownUnits(known_);
  const int n = static_cast<int>(data_->Units.size());
  // Slot 0 stays null so that the vectors can be indexed by unit type directly; loops over them
  // start at 1.
  UnitCombos.assign(std::max(n, 1), nullptr);
  UnitLabels.assign(std::max(n, 1), nullptr);
  auto* grid = static_cast<QGridLayout*>(UnitsGroupBox->layout());
  for (int t = 1; t < n; ++t) {
    const int i = t - 1;
    auto* combo = new QComboBox(UnitsGroupBox);
    combo->setObjectName(QString("UnitCombo%1").arg(t));
    auto* label = new QLabel(UnitsGroupBox);
    const TUnit* current = data_->Units[t].get();
    // The placeholder stands for the current unit until a known unit of the same id replaces it.
    combo->addItem("Carrying Pointer...", -1);
    if (t < static_cast<int>(known_.size())) label->setText(Q(GetUnitString(t, 0)));
    // Each column of seven types takes two grid columns, label and box. Type 9 has i = 8, so it
    // sits in row 1 with its label in grid column 2 and its box in column 3.
    grid->addWidget(label, i % kRowsPerColumn, 2 * (i / kRowsPerColumn));
    grid->addWidget(combo, i % kRowsPerColumn, 2 * (i / kRowsPerColumn) + 1);
    // Hidden, not left out: the later loops, the presets and ApplyUnits use the box of each type
    // without testing for null.
    if (current && current->type == UnitType::Force) {
      combo->hide();
      label->hide();
    }
    UnitCombos[t] = combo;
    UnitLabels[t] = label;
  }
  for (int k = 1; k < static_cast<int>(known_.size()); ++k) {
    TUnit* u = known_[k].get();
    u->shortName = GetUnitString(k, 1);
    // A type outside the data set's range has no box and would index past UnitCombos.
    if (u->type < 1 || u->type >= n) continue;
    QComboBox* combo = UnitCombos[u->type];
    // A ratio's abbreviation is one blank (its channels show no unit); the box names it by its key name.
    const QString shown = Q(u->shortName).trimmed();
    // The item carries k because its position in the box says nothing about its place in known_.
    combo->addItem(shown.isEmpty() ? Q(u->name) : shown, k);
    const TUnit* current = data_->Units[u->type].get();
    // The matching unit was just added last, so it is selected by the last position after the
    // placeholder goes. If it is the third unit of its type, four entries shrink to three and
    // index 2 is chosen. Without a match the placeholder stays selected.
    if (combo->itemData(0).toInt() == -1 && current && current->id == u->id) {
      combo->removeItem(0);
      combo->setCurrentIndex(combo->count() - 1);
    }
  }
  // Connected only after filling, since adding and selecting entries above would otherwise run the
  // match on half-built boxes.
  for (int t = 1; t < n; ++t) {
    connect(UnitCombos[t], &QComboBox::currentIndexChanged, this, [this] { MatchUnitPreset(); });
  }
}

void TEnvOptionsForm::MatchUnitPreset() {
  Preset now{};
  // Types the data set lacks keep -1, which no preset contains, so with fewer than twelve types
  // nothing matches.
  now.fill(-1);
  for (int t = 1; t <= kPresetTypes && t < static_cast<int>(UnitCombos.size()); ++t) {
    now[t - 1] = UnitCombos[t]->currentIndex();
  }
  // setChecked does not emit clicked, so updating the radios here does not set off
  // UnitsRadioClick.
  for (QRadioButton* r : {SAEUnitsRadio, JapanUnitsRadio, MetricUnitsRadio}) r->setChecked(false);
  if (now == kMetric)
    MetricUnitsRadio->setChecked(true);
  else if (now == kJapanese)
    JapanUnitsRadio->setChecked(true);
  else if (now == kSAE)
    SAEUnitsRadio->setChecked(true);
}

void TEnvOptionsForm::UnitsRadioClick(QRadioButton* preset) {
  const Preset& p = preset == MetricUnitsRadio ? kMetric : preset == JapanUnitsRadio ? kJapanese : kSAE;
  for (int t = 1; t <= kPresetTypes && t < static_cast<int>(UnitCombos.size()); ++t) {
    QSignalBlocker quiet(UnitCombos[t]);  // setting a preset does not re-run the match
    UnitCombos[t]->setCurrentIndex(p[t - 1]);
  }
  // With auto-exclusion off, clicking a radio that is already checked unchecks it; this loop
  // checks it again and clears the other two.
  for (QRadioButton* r : {SAEUnitsRadio, JapanUnitsRadio, MetricUnitsRadio}) r->setChecked(r == preset);
}

// Moves each newly chosen unit from known_ into the data set, then stores the whole list, even
// when nothing changed. The move leaves a null in known_, which the test below skips if the same
// entry is met again.
void TEnvOptionsForm::ApplyUnits() {
  if (!data_) return;
  for (int t = 1; t < static_cast<int>(UnitCombos.size()) && t < static_cast<int>(data_->Units.size()); ++t) {
    // A box with nothing selected gives 0 here and the placeholder gives -1; both keep the current
    // unit.
    const int k = UnitCombos[t]->currentData().toInt();
    if (k <= 0 || k >= static_cast<int>(known_.size()) || !known_[k]) continue;  // placeholder: keep
    const TUnit* current = data_->Units[t].get();
    if (current && current->id == known_[k]->id) continue;
    // The data set takes the unit over; the old one goes.
    data_->Units[t] = std::move(known_[k]);
  }
  // A failed save is only reported: the data set already has the new units and keeps them.
  if (!SaveUnitsToReg(nullptr, data_->Units)) {
    platform::ReportSettingsNotSaved("the unit selection could not be stored in " +
                                     platform::Registry::HiveFile(platform::Hive::CurrentUser));
  }
}

// Only the units are applied here; the other choices stay in the widgets and in LanguageIndex.
void TEnvOptionsForm::EnvDialogOKClick() {
  ApplyUnits();
  accept();
}

// Runs the owner's callback alone; it neither applies the unit boxes nor closes the dialog.
void TEnvOptionsForm::SaveCurrentSettingsBtnClick() {
  if (save_) save_();
}

}  // namespace talmik7::shell
