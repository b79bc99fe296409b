/*
 * Shows the export options, turns the graph's runs into text and hands that text to a preview or a
 * file. Showing the dialog runs FormShow, which reads the stored options and needs DataSet set
 * beforehand; closing it goes through done to FormClose, which stores them. The option handlers
 * mark the shared points_ stale, and BuildText resamples the runs and builds text_ for both
 * Preview and Export. During a build the text builder calls back into StepProgress, which shows
 * the progress form, lets events run and answers whether to go on.
 */
#include "export/ExportDataDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Graphinfo.h"
#include "ProgramFolder.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/StringText.h"

namespace talmik7 {

namespace {

// The stored step index counts from 1: 1 to 5 stand for Radios[0] to Radios[4], and 6 for the
// custom step.
constexpr int kCustomIndex = 6;
constexpr qint64 kProgressIntervalMs = 30;
// The name an export suggests is its runs' names (without their extension),
// joined by this, as far as they fit in the longest name suggested: room
// for the ".txt" that follows within a file name's 255 bytes.
constexpr char kRunNameJoint = '+';
constexpr std::size_t kSuggestedNameBytes = 200;
// The extension of an exported text.
constexpr const char* kExportSuffix = "txt";

std::string Fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The number of a step caption; none when it is no number.
std::optional<double> CaptionNumber(const QRadioButton* r) { return StepFromText(r->text().toStdString()); }

const TChannel* FirstXChannel(const TDllData* data) {
  if (!data || data->Runs.empty() || !data->Runs.front() || data->Runs.front()->XChannels.empty()) return nullptr;
  return data->Runs.front()->XChannels.front();
}

// The general number-to-text conversion: up to 15 significant digits, no
// trailing zeros.
std::string GeneralText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// ---- progress form ----

TFormExportDataProgress::TFormExportDataProgress(QWidget* owner) : QDialog(owner) {
  setWindowTitle(S(639, "Calculating Data Points"));
  resize(396, 114);
  auto* layout = new QVBoxLayout(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  layout->addWidget(ProgressBar1);
  ButtonCancel = new QPushButton(S(2, "Cancel"), this);
  layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
  // The click just raises Cancelled. StepProgress looks at the flag on its next call and deletes
  // the form there, not inside the form's own signal.
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormExportDataProgress::ButtonCancelClick);
  // Esc presses Cancel.
  connect(this, &QDialog::rejected, this, &TFormExportDataProgress::ButtonCancelClick);
}

// ---- the dialog ----

TExportDataDlg::TExportDataDlg(TExportSettingsStore& settings, QWidget* owner) : QDialog(owner), settings_(settings) {
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  resize(411, 351);
  auto* layout = new QGridLayout(this);

  HeadersGroup = new QGroupBox(this);
  auto* headers = new QVBoxLayout(HeadersGroup);
  auto check = [&](QCheckBox*& box) {
    box = new QCheckBox(HeadersGroup);
    box->setChecked(true);
    headers->addWidget(box);
  };
  check(PageHeaderChk);
  check(RunInfoChk);
  check(ConditionsChk);
  check(ColumnHeadersChk);
  check(ColumnStatsChk);
  check(TimeChk);
  // A changed display box makes the built text stale.
  for (QCheckBox* box : {PageHeaderChk, RunInfoChk, ConditionsChk, ColumnHeadersChk, ColumnStatsChk, TimeChk})
    connect(box, &QCheckBox::toggled, this, [this] { points_.NeedsRecalc = true; });
  layout->addWidget(HeadersGroup, 0, 0);

  ExportOptionsGroup = new QGroupBox(this);
  auto* options = new QVBoxLayout(ExportOptionsGroup);
  DelimitersGroup = new QGroupBox(ExportOptionsGroup);
  auto* delimiters = new QVBoxLayout(DelimitersGroup);
  for (QRadioButton** r : {&TabRadio, &CommaRadio, &DashRadio, &SpaceRadio}) {
    *r = new QRadioButton(DelimitersGroup);
    delimiters->addWidget(*r);
    connect(*r, &QRadioButton::clicked, this, [this, r] { DelimiterRadioClick(*r); });
  }
  TabRadio->setChecked(true);
  options->addWidget(DelimitersGroup);
  CheckBoxFormatForPrint = new QCheckBox(ExportOptionsGroup);
  CheckBoxFormatForPrint->setChecked(true);
  connect(CheckBoxFormatForPrint, &QCheckBox::clicked, this, &TExportDataDlg::CheckBoxFormatForPrintClick);
  options->addWidget(CheckBoxFormatForPrint);
  layout->addWidget(ExportOptionsGroup, 0, 1);

  GroupBoxStep = new QGroupBox(this);
  auto* steps = new QGridLayout(GroupBoxStep);
  // The buttons fill column 0, then column 1: k = 4 lands in row 1 of column 1, which leaves row 2
  // there for the custom step. The captions are placeholders until FillStepChoices runs.
  for (std::size_t k = 0; k < Radios.size(); ++k) {
    Radios[k] = new QRadioButton("0", GroupBoxStep);
    steps->addWidget(Radios[k], static_cast<int>(k % 3), static_cast<int>(k / 3));
    QRadioButton* r = Radios[k];
    // toggled also fires when LoadSettings checks a button from code, which clicked would not. It
    // fires for the button going off as well, hence the test.
    connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
      if (on) StepSizeClick(r);
    });
  }
  auto* custom = new QHBoxLayout;
  RadioCustom = new QRadioButton(GroupBoxStep);
  EditCustomStep = new QLineEdit(GroupBoxStep);
  custom->addWidget(RadioCustom);
  custom->addWidget(EditCustomStep);
  steps->addLayout(custom, 2, 1);
  connect(RadioCustom, &QRadioButton::toggled, this, [this](bool on) {
    if (on) StepSizeClick(RadioCustom);
  });
  EditCustomStep->installEventFilter(this);
  layout->addWidget(GroupBoxStep, 1, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  ExportBtn = new QPushButton(this);
  PreviewBtn = new QPushButton(this);
  ExitBtn = new QPushButton(this);
  for (QPushButton* b : {ExportBtn, PreviewBtn, ExitBtn}) buttons->addWidget(b);
  layout->addLayout(buttons, 2, 0, 1, 2);
  connect(ExportBtn, &QPushButton::clicked, this, &TExportDataDlg::ExportBtnClick);
  connect(PreviewBtn, &QPushButton::clicked, this, &TExportDataDlg::PreviewBtnClick);
  connect(ExitBtn, &QPushButton::clicked, this, &TExportDataDlg::ExitBtnClick);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, true);  // the dialog asks itself

  LocalizeCaptions();
}

// Both windows are Qt children of this dialog but owned by a unique_ptr, so they must be gone
// before the QWidget base deletes the children it still has. The error_code overload keeps a
// failed folder change from throwing out of the destructor.
TExportDataDlg::~TExportDataDlg() {
  progress_.reset();
  Preview.reset();
  std::error_code ec;
  std::filesystem::current_path(platform::ProgramFolder(), ec);
}

void TExportDataDlg::LocalizeCaptions() {
  setWindowTitle(S(601, "Export Data Dialog"));
  HeadersGroup->setTitle(S(602, "Information / Headers"));
  PageHeaderChk->setText(S(603, "Display Page Header"));
  RunInfoChk->setText(S(604, "Display Run Information"));
  ConditionsChk->setText(S(605, "Display Conditions"));
  ColumnHeadersChk->setText(S(606, "Display Column Headers"));
  ColumnStatsChk->setText(S(607, "Display Column Statistics"));
  TimeChk->setText(S(608, "Display Time"));
  ExportOptionsGroup->setTitle(S(613, "Export Options"));
  DelimitersGroup->setTitle(S(614, "Delimiters"));
  TabRadio->setText(S(618, "Tab ( \\t )"));
  CommaRadio->setText(S(615, "Comma ( , )"));
  DashRadio->setText(S(616, "Dash ( - )"));
  SpaceRadio->setText(S(617, "Space ( )"));
  CheckBoxFormatForPrint->setText(S(634, "Format For Printing (No Delimiters)"));
  ExportBtn->setText(S(611, "Export"));
  PreviewBtn->setText(S(610, "Preview"));
  ExitBtn->setText(S(609, "Cancel / Exit"));
}

std::string TExportDataDlg::StepPrefix() const {
  const TChannel* x = FirstXChannel(DataSet);
  return x ? FormatInt(x->Id.Stored()) : std::string();
}

// Skips null runs and empty stems, and stops at the first run that does not fit, even if a later
// one would: after 150 bytes a stem of 60 makes 211 with the joint, so the name ends there.
std::string TExportDataDlg::SuggestedFileName(const TDllData* data) {
  if (!data) return {};
  std::string name;
  for (const auto& run : data->Runs) {
    if (!run) continue;
    const std::string stem = std::filesystem::path(run->Path).stem().string();
    if (stem.empty()) continue;
    if (name.empty()) {
      name = stem;
      // Cut between characters, never inside one.
      if (name.size() > kSuggestedNameBytes) {
        // name[end] is the first byte to go. While it is a UTF-8 continuation byte the cut moves
        // back: with a three-byte character at bytes 199 to 201 it goes from 200 to 199, and the
        // whole character is dropped.
        std::size_t end = kSuggestedNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
      }
      continue;
    }
    if (name.size() + 1 + stem.size() > kSuggestedNameBytes) break;
    name += kRunNameJoint + stem;
  }
  return name;
}

// Spontaneous show events come from the window system, as when a minimised window is restored.
// Running FormShow for them would reload the stored options over the operator's choices.
void TExportDataDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TExportDataDlg::FormShow() {
  closed_ = false;
  points_.NeedsRecalc = true;
  LoadSettings();
  labels_ = {};
  if (DataSet && !DataSet->Runs.empty() && !DataSet->ChannelShortNames.empty()) {
    // ids and names run in parallel, so one index serves both. A channel selected in two slots
    // labels both columns; slot k belongs to column k + 2, so the last slot, 11, labels column 13.
    const auto& ids = DataSet->DistinctIds;
    const auto& names = DataSet->ChannelShortNames;
    if (names.size() > 1) labels_[kTimeColumn] = names[1];
    for (std::size_t e = 0; e < ids.size() && e < names.size(); ++e) {
      if (ids[e] == DataSet->XChannelId) {
        labels_[kXColumn] = names[e];
        const std::string shortName = e < DataSet->ChannelUnitNames.size() ? DataSet->ChannelUnitNames[e] : names[e];
        GroupBoxStep->setTitle(S(600, "Step Size: ") + Q(shortName));
      }
      for (int k = 0; k < 12; ++k)
        if (ids[e] != ChannelType::None && DataSet->SelectedIds[static_cast<std::size_t>(k)] == ids[e])
          labels_[static_cast<std::size_t>(k + 2)] = names[e];
    }
  }
  // The program may have been started from any folder: the export goes beside the runs.
  if (DataSet && !DataSet->Runs.empty())
    SaveDialog1->setDirectory(Q(std::filesystem::path(DataSet->Runs.front()->Path).parent_path().string()));
  // With its extension: the dialog's filter would take a dot in a run's
  // name for the start of one and replace the rest.
  if (const std::string name = SuggestedFileName(DataSet); !name.empty())
    SaveDialog1->selectFile(Q(name + "." + kExportSuffix));
  Preview = std::make_unique<TDataExportPreviewDlg>(this);
  Preview->OnSaveToFile = this;
  Preview->RichEdit1->setFont(MakeFontPt("Lucida Console", 10));
  for (QRadioButton* r : {TabRadio, CommaRadio, DashRadio, SpaceRadio})
    r->setEnabled(!CheckBoxFormatForPrint->isChecked());
}

// Writes the five fixed steps as button captions. StepSizeClick and LoadSettings parse the
// captions back, so a step is as exact as its printed decimals. Engine speed goes by the unit's
// scale and time has a fixed list; other channels, and an engine speed whose scale is not in the
// table, take the decade rule.
void TExportDataDlg::FillStepChoices() {
  const TChannel* x = FirstXChannel(DataSet);
  auto set = [&](const char* format, std::array<double, 5> values) {
    for (std::size_t k = 0; k < 5; ++k) Radios[k]->setText(Q(Fixed(format, values[k])));
  };
  const ChannelId id = x ? x->Id : ChannelType::None;
  const TUnit* unit = nullptr;
  if (x && DataSet && x->UnitType >= 0 && static_cast<std::size_t>(x->UnitType) < DataSet->Units.size())
    unit = DataSet->Units[static_cast<std::size_t>(x->UnitType)].get();
  struct EngineChoice {
    double scale;
    const char* format;
    std::array<double, 5> steps;
  };
  // The choices stand for 100, 200, 250, 500 and 1000 revolutions per minute.
  static constexpr EngineChoice kEngine[] = {{1, "%7.3f", {0.1, 0.2, 0.25, 0.5, 1.0}},
                                             {10, "%7.2f", {1, 2, 2.5, 5, 10}},
                                             {100, "%7.1f", {10, 20, 25, 50, 100}},
                                             {1000, "%7.0f", {100, 200, 250, 500, 1000}}};
  if (id == ChannelType::RPM && unit && unit->type == UnitType::EngineSpeed) {
    for (const EngineChoice& c : kEngine) {
      if (unit->scale == c.scale) {
        set(c.format, c.steps);
        return;
      }
    }
  }
  if (id == ChannelType::Time) {
    set("%7.1f", {0.5, 1, 2, 5, 10});
    return;
  }
  // The decade rule: the largest power of ten, at most 10000, that divides
  // the smallest X range into at least 1000 steps. A range of 0 counts as 1.
  double range = INFINITY;
  if (DataSet)
    for (const auto& run : DataSet->Runs) {
      if (!run || run->XChannels.empty() || !run->XChannels.front()) continue;
      const TChannel& c = *run->XChannels.front();
      if (std::isfinite(c.Max) && std::isfinite(c.Min)) range = std::min(range, double{c.Max} - double{c.Min});
    }
  if (!(range > 0.0)) range = 1.0;
  // A range of 50 gives 500 steps at 0.1 and 5000 at 0.01, so s ends at 0.01 and the first four
  // captions are 0.010, 0.050, 0.100 and 0.150. The lower bound on s ends the loop for a range
  // close to zero.
  double s = 10000.0;
  while (range / s < 1000.0 && s > 1e-12) s *= 0.1;
  set("%7.3f", {s, 5 * s, 10 * s, 15 * s, 0});
  // The fifth choice is 1 unless an earlier caption already reads the same. A range of 8000 gives
  // s = 1 and captions of 1, 5, 10 and 15, so the fifth becomes 20.
  const QString one = Q(Fixed("%7.3f", 1.0));
  bool taken = false;
  for (std::size_t k = 0; k < 4; ++k) taken = taken || Radios[k]->text() == one;
  Radios[4]->setText(taken ? Q(Fixed("%7.3f", 20 * s)) : one);
}

// With nothing stored the controls stay as they are. The step captions must be filled before the
// custom step and the chosen button are set, since both steps read them.
void TExportDataDlg::LoadSettings() {
  const std::string prefix = StepPrefix();
  const std::optional<TExportSettings> stored = settings_.Load(prefix);
  if (!stored) return;
  const TExportSettings& s = *stored;
  for (auto [box, on] :
       {std::pair{PageHeaderChk, s.DisplayHeader}, std::pair{RunInfoChk, s.DisplayRunInfo},
        std::pair{ConditionsChk, s.DisplayConditions}, std::pair{ColumnHeadersChk, s.DisplayColumnHeaders},
        std::pair{ColumnStatsChk, s.DisplayColumnStats}, std::pair{TimeChk, s.DisplayTime},
        std::pair{CheckBoxFormatForPrint, s.FormatForPrinting}})
    box->setChecked(on);
  QRadioButton* delimiter = s.Delimiter == ","   ? CommaRadio
                            : s.Delimiter == "-" ? DashRadio
                            : s.Delimiter == " " ? SpaceRadio
                                                 : TabRadio;
  delimiter->setChecked(true);
  // setChecked does not emit clicked, so the handler is called by hand to bring delimiter_ in line
  // with the button.
  DelimiterRadioClick(delimiter);
  FillStepChoices();
  if (prefix.empty()) return;
  // A finite stored step is shown as it is, a stored one that is not finite gives way to the fifth
  // caption, and with none stored half the first step is offered, such as 0.25 when the first
  // caption is 0.5.
  if (s.CustomStepSize && std::isfinite(*s.CustomStepSize)) {
    EditCustomStep->setText(Q(GeneralText(*s.CustomStepSize)));
  } else if (s.CustomStepSize) {
    EditCustomStep->setText(Radios[4]->text());
  } else if (const std::optional<double> first = CaptionNumber(Radios[0])) {
    EditCustomStep->setText(Q(GeneralText(*first / 2)));
  } else {
    EditCustomStep->setText(Radios[4]->text());
  }
  QRadioButton* chosen = s.StepIndex >= 2 && s.StepIndex <= 5 ? Radios[static_cast<std::size_t>(s.StepIndex - 1)]
                         : s.StepIndex == kCustomIndex        ? RadioCustom
                                                              : Radios[0];
  // Checking a button that is already checked emits no toggled, and points_.StepSize would then
  // miss the new caption, so StepSizeClick is called directly.
  if (chosen->isChecked())
    StepSizeClick(chosen);
  else
    chosen->setChecked(true);
}

void TExportDataDlg::SaveSettings() {
  TExportSettings s;
  s.DisplayHeader = PageHeaderChk->isChecked();
  s.DisplayRunInfo = RunInfoChk->isChecked();
  s.DisplayConditions = ConditionsChk->isChecked();
  s.DisplayColumnHeaders = ColumnHeadersChk->isChecked();
  s.DisplayColumnStats = ColumnStatsChk->isChecked();
  s.DisplayTime = TimeChk->isChecked();
  s.FormatForPrinting = CheckBoxFormatForPrint->isChecked();
  s.Delimiter = delimiter_;
  s.StepIndex = RadioCustom->isChecked() ? kCustomIndex : 1;
  // Overrides the value set above when one of the later buttons is checked: Radios[2] is stored as
  // 3, which LoadSettings turns back into Radios[2].
  for (int k = 1; k < 5; ++k)
    if (Radios[static_cast<std::size_t>(k)]->isChecked()) s.StepIndex = k + 1;
  s.CustomStepSize = StepFromText(EditCustomStep->text().toStdString());
  settings_.Store(s, StepPrefix());  // a failure is shown to the operator
}

// A change of step drops the resampled points, as their rows lie on the old grid. The custom
// choice leaves StepSize alone, because its text is read when BuildText runs.
void TExportDataDlg::StepSizeClick(QRadioButton* sender) {
  if (!sender) return;
  points_.FreeDataPoints();
  if (sender == RadioCustom) {
    // The focus event calls EditCustomStepEnter, which checks RadioCustom again; it is checked by
    // now, so no second toggled follows and the two handlers do not chase each other.
    EditCustomStep->setFocus();
    return;
  }
  points_.StepSize = static_cast<float>(CaptionNumber(sender).value_or(1.0));
}

void TExportDataDlg::EditCustomStepEnter() { RadioCustom->setChecked(true); }

bool TExportDataDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == EditCustomStep && e->type() == QEvent::FocusIn) EditCustomStepEnter();
  return QDialog::eventFilter(watched, e);
}

void TExportDataDlg::DelimiterRadioClick(QRadioButton* sender) {
  const std::string d = sender == CommaRadio ? "," : sender == DashRadio ? "-" : sender == SpaceRadio ? " " : "\t";
  if (d != delimiter_) points_.NeedsRecalc = true;
  delimiter_ = d;
}

void TExportDataDlg::CheckBoxFormatForPrintClick() {
  points_.NeedsRecalc = true;
  for (QRadioButton* r : {TabRadio, CommaRadio, DashRadio, SpaceRadio})
    r->setEnabled(!CheckBoxFormatForPrint->isChecked());
}

// Takes a total and a position; true means go on, false stop. The pair kProgressDone,
// kProgressDone closes the form instead, and does nothing when no form is open.
bool TExportDataDlg::StepProgress(int total, int position) {
  if (!progress_ && total == kProgressDone && position == kProgressDone) return false;
  if (!progress_) {
    progress_ = std::make_unique<TFormExportDataProgress>(this);
    // A range of 0 to 0 would turn a QProgressBar into an endless busy indicator, so the maximum
    // is at least 1.
    if (total != kProgressDone) progress_->ProgressBar1->setRange(0, std::max(total, 1));
  }
  // This test comes before the time check below, so a Cancel raised during an earlier
  // processEvents is seen at once and not after the interval.
  if (progress_->Cancelled || (total == kProgressDone && position == kProgressDone)) {
    progress_.reset();
    return false;
  }
  // The bar moves and the window answers (Cancel above all) a few dozen
  // times a second, however many rows go by in between.
  if (progress_->isVisible() && progressClock_.isValid() && progressClock_.elapsed() < kProgressIntervalMs) return true;
  progress_->ProgressBar1->setValue(position);
  progress_->show();
  // Lets clicks and repaints through in the middle of a build. Handlers can therefore be entered
  // while BuildText is on the stack, which is why SetBusy disables the controls and building_ is
  // tested.
  QApplication::processEvents();
  progressClock_.start();
  return true;  // a Cancel pressed meanwhile stops the build at the next row
}

TExportTextInput TExportDataDlg::TextInput() const {
  TExportTextInput in;
  in.DataSet = DataSet;
  in.ColumnLabels = labels_;
  in.Conditions = Conditions;
  in.Options.PageHeader = PageHeaderChk->isChecked();
  in.Options.RunInfo = RunInfoChk->isChecked();
  in.Options.Conditions = ConditionsChk->isChecked();
  in.Options.ColumnHeaders = ColumnHeadersChk->isChecked();
  in.Options.ColumnStats = ColumnStatsChk->isChecked();
  in.Options.Delimiter = delimiter_;
  return in;
}

// Qt stacks override cursors, so a call with true needs exactly one with false after it. BuildText
// pairs them on both its failing and its normal way out.
void TExportDataDlg::SetBusy(bool busy) {
  building_ = busy;
  // The dialog takes no input while text is built: nothing can start a second
  // build or free the data the running one reads.
  for (QWidget* w : {static_cast<QWidget*>(HeadersGroup), static_cast<QWidget*>(ExportOptionsGroup),
                     static_cast<QWidget*>(GroupBoxStep), static_cast<QWidget*>(ExportBtn),
                     static_cast<QWidget*>(PreviewBtn), static_cast<QWidget*>(ExitBtn)})
    w->setEnabled(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// The refusal at the top catches a second call arriving while a build runs. The preview receives
// text_ whatever the builder returned, so callers must go by the result and not by the text.
bool TExportDataDlg::BuildText() {
  if (building_) return false;
  points_.TimeChk = TimeChk->isChecked();
  // Without a custom step CustomStep must be empty, or CalculateDataPoints would overwrite the
  // StepSize that StepSizeClick took from the caption.
  points_.CustomStep.reset();
  if (RadioCustom->isChecked()) points_.CustomStep = EditCustomStep->text().toStdString();
  SetBusy(true);
  std::string error;
  const bool calculated = points_.CalculateDataPoints(DataSet, error);
  if (!calculated) {
    SetBusy(false);
    platform::MessageBox(error + ":  " + StrId(636, "You Must Enter A Valid Custom Step Size Before Exporting Data"),
                         StrId(637, "Error"), platform::MB_OK);
    return false;
  }
  const TExportTextInput in = TextInput();
  const bool built = CheckBoxFormatForPrint->isChecked() ? BuildFormattedText(in, points_, *this, text_)
                                                         : BuildDelimitedText(in, points_, *this, text_);
  SetBusy(false);
  if (Preview) Preview->RichEdit1->setPlainText(Q(text_));
  return built;
}

void TExportDataDlg::PreviewBtnClick() {
  if (!DataSet) return;
  const bool built = BuildText();
  // Closes the progress form before the modal preview opens. It also runs after a refused or
  // cancelled build, when there may be no form left.
  StepProgress(kProgressDone, kProgressDone);
  if (built && Preview) Preview->exec();
}

void TExportDataDlg::ExportBtnClick() {
  const bool built = BuildText();
  if (built) {
    SaveDialog1->setNameFilter(S(629, "Text file (*.txt)|*.txt").section('|', 0, 0));
    SaveDialog1->setDefaultSuffix(kExportSuffix);
    if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty()) {
      const std::string path = SaveDialog1->selectedFiles().front().toStdString();
      std::error_code ec;
      // The save dialog's own question is turned off, so replacing is confirmed here. If exists
      // itself fails it gives false, and the attempt goes on to SaveExportText, whose error is
      // shown.
      const bool replace =
          !std::filesystem::exists(path, ec) ||
          platform::AskYesNo(path + " already exists.\r\nDo you want to replace it?", StrId(611, "Export"));
      std::string error;
      if (replace && !SaveExportText(path, text_, error))
        platform::MessageBox(error, StrId(637, "Error"), platform::MB_OK | platform::MB_ICONERROR);
    }
  }
  StepProgress(kProgressDone, kProgressDone);
}

// close reaches done through QDialog's reject, so leaving by this button stores the options too.
void TExportDataDlg::ExitBtnClick() { close(); }

void TExportDataDlg::done(int result) {
  if (building_) return;  // Cancel in the progress form stops a build, not the close box
  FormClose();
  QDialog::done(result);
}

// closed_ makes a second call do nothing until FormShow clears it. SaveSettings comes first, while
// DataSet and the controls it reads still belong to this showing.
void TExportDataDlg::FormClose() {
  if (closed_) return;
  closed_ = true;
  SaveSettings();
  labels_ = {};
  Preview.reset();
  points_.FreeDataPoints();
}

}  // namespace talmik7
