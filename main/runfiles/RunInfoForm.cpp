/*
 * Shows the header of one loaded run in a dialog and writes back its title, type and notes. The
 * constructor builds the fields, fills the type list, connects the signals and then copies the run
 * into the fields; without a run the fields stay empty and the first showing reports it and
 * closes. OK and Apply both go through SaveRunInfo, which first settles the typed run type, then
 * changes the run in memory and then saves it to the file. The run is borrowed, so it has to
 * outlive the dialog.
 */
#include "runfiles/RunInfoForm.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UnitRecords.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"
#include "vcl/WeatherText.h"

namespace talmik7::runfiles {

namespace {

// The standard run types: the code's string id, the code, its hint.
const struct {
  // The string ids give the translated text and the literals beside them are the fallback passed
  // to StrId. RunTypeHint accepts a type by its literal code or by its translated one.
  int codeId;
  const char* code;
  int hintId;
  const char* hint;
} kRunTypes[] = {{1324, "RO", 1329, "RO - Roll On"},
                 {1325, "AG", 1330, "AG - All Gears"},
                 {1326, "FA", 1331, "FA - Fast Acceleration"},
                 {1327, "NG", 1332, "NG - Negative"},
                 {1328, "LC", 1333, "LC - Load Control"}};

// Unit types of the weather shown, and the default unit ids named without a unit table.

// The header field keeps two characters of the run type.
constexpr int kRunTypeLength = 2;

// The parent owns the field, as Qt does for child widgets, so nothing here deletes it.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setBackgroundRole(QPalette::Window);
  return e;
}

}  // namespace

// Blanks go before the cut, so they do not use up the two places: " ro1" is stored as "RO". Text
// of only blanks gives an empty code.
std::string TRunInfoForm::RunTypeCode(const QString& typed) {
  return typed.trimmed().toUpper().left(kRunTypeLength).toStdString();
}

// The comparison is exact and minds the case, so "ro" gets no hint while "RO" does; a type of the
// operator's own gets none either.
QString TRunInfoForm::RunTypeHint(const QString& text) {
  const std::string t = text.toStdString();
  for (const auto& r : kRunTypes)
    if (t == r.code || t == LoadStringFromDll(r.codeId)) return Q(StrId(r.hintId, r.hint));
  return {};
}

// `customType` is kept as a reference and must live as long as the dialog. `applied` is called
// without a test, so it has to hold a function.
TRunInfoForm::TRunInfoForm(QWidget* owner, TRunData* run, const TUnitList* units, TCustomRunTypeStore& customType,
                           std::function<void()> applied)
    : QDialog(owner), run_(run), units_(units), customType_(customType), applied_(std::move(applied)) {
  setObjectName("RunInfoForm");
  setWindowTitle(Q(StrId(1301, "Run Information")));
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);

  auto* all = new QVBoxLayout(this);
  auto* runGroup = new QGroupBox(Q(StrId(1304, "Run Information")), this);
  auto* form = new QFormLayout(runGroup);
  RunNameEdit = ReadOnlyEdit(runGroup);
  RunTitleEdit = new QLineEdit(runGroup);
  ComboBoxRunType = new QComboBox(runGroup);
  ComboBoxRunType->setEditable(true);
  // Stops Qt from adding the typed text by itself on Enter; ComboBoxRunTypeExit decides what joins
  // the list.
  ComboBoxRunType->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxRunType->lineEdit()->setMaxLength(kRunTypeLength);
  ComboBoxRunType->setToolTipDuration(-1);
  ModDateEdit = ReadOnlyEdit(runGroup);
  DateCreatedEdit = ReadOnlyEdit(runGroup);
  RunNotesMemo = new QPlainTextEdit(runGroup);
  RunNotesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next field instead of putting a tab character into the notes.
  RunNotesMemo->setTabChangesFocus(true);
  AbsPressEdit = ReadOnlyEdit(runGroup);
  VapPressEdit = ReadOnlyEdit(runGroup);
  AirTempEdit = ReadOnlyEdit(runGroup);
  HumidityEdit = ReadOnlyEdit(runGroup);
  AltitudeEdit = ReadOnlyEdit(runGroup);
  RunCreatedInEdit = ReadOnlyEdit(runGroup);
  // Some texts end in a blank, which is cut off for the form's labels.
  const auto label = [](int id, const char* english) { return Q(StrId(id, english)).trimmed(); };
  form->addRow(label(1302, "Run Name: "), RunNameEdit);
  form->addRow(label(1308, "Run Title: "), RunTitleEdit);
  form->addRow(label(1305, "Run Type:"), ComboBoxRunType);
  form->addRow(label(1307, "Date Run Information Last Modified: "), ModDateEdit);
  form->addRow(label(1309, "Date Created: "), DateCreatedEdit);
  form->addRow(label(1306, "Run Notes: "), RunNotesMemo);
  // The weather in two columns, as on a printed run sheet.
  auto* weather = new QGridLayout;
  const auto pair = [&](int row, int column, int id, const char* english, QLineEdit* edit) {
    // Each pair takes two grid columns, caption then value: column 1 of the pairs lands in grid
    // columns 2 and 3.
    weather->addWidget(new QLabel(label(id, english), runGroup), row, column * 2);
    weather->addWidget(edit, row, column * 2 + 1);
  };
  pair(0, 0, 1310, "Absolute Pressure:", AbsPressEdit);
  pair(0, 1, 1312, "Vapor Pressure:", VapPressEdit);
  pair(1, 0, 1311, "Air Temp:", AirTempEdit);
  pair(1, 1, 1313, "Humidity: ", HumidityEdit);
  pair(2, 0, 1314, "Altitude: ", AltitudeEdit);
  form->addRow(weather);
  form->addRow(label(1315, "Run Created In: "), RunCreatedInEdit);
  all->addWidget(runGroup);

  DiveGroupBox = new QGroupBox(Q(StrId(1303, "Dive Information")), this);
  // A layout made with a parent installs itself there; BuildDrums fetches it back and counts on it
  // being a grid.
  new QGridLayout(DiveGroupBox);
  all->addWidget(DiveGroupBox);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn2 = new QPushButton(Q(StrId(1, "OK")), this);
  ApplyBtn2 = new QPushButton(Q(StrId(3, "Apply")), this);
  CancelBtn2 = new QPushButton(Q(StrId(2, "Cancel")), this);
  for (QPushButton* b : {OKBtn2, ApplyBtn2, CancelBtn2}) {
    // Buttons in a QDialog are auto-default otherwise, and Enter in the title or type field would
    // press one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  all->addLayout(buttons);

  // The run types: the five standard ones and the operator's own.
  for (const auto& r : kRunTypes) ComboBoxRunType->addItem(Q(StrId(r.codeId, r.code)));
  // Taken before the operator's own type is added, so a count above this number means that the
  // last entry is that type.
  standardTypes_ = ComboBoxRunType->count();
  if (const std::string custom = customType_.Read(); !custom.empty()) ComboBoxRunType->addItem(Q(custom));

  // Connected after the list is filled, because adding the first item to an empty box already
  // changes its current text.
  connect(ComboBoxRunType, &QComboBox::currentTextChanged, this, [this] { ComboBoxRunTypeChange(); });
  connect(ComboBoxRunType->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBoxRunTypeExit(); });
  connect(OKBtn2, &QPushButton::clicked, this, [this] { OKBtn2Click(); });
  connect(ApplyBtn2, &QPushButton::clicked, this, [this] { ApplyBtn2Click(); });
  connect(CancelBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // The widgets exist even without a run, so showEvent can still open the dialog, report the
  // missing run and close it.
  if (run_) {
    FillFromRun();
    BuildDrums();
  }
}

void TRunInfoForm::FillFromRun() {
  const TRunData& r = *run_;
  RunNameEdit->setText(Q(r.FileName));
  RunTitleEdit->setText(Q(r.Title));
  {
    // Clearing the index drops the entry that Qt selected while the list was filled; blocked,
    // because the hint is set just below for the real type.
    const QSignalBlocker quiet(ComboBoxRunType);
    ComboBoxRunType->setCurrentIndex(-1);
  }
  // Set as text and not by index, so a code that is in neither the standard list nor the stored
  // type still shows.
  ComboBoxRunType->setEditText(Q(r.Code));
  // Called directly, since setting a text equal to the one already there sends no change signal.
  ComboBoxRunTypeChange();
  // With a unit table, a type past its end or an empty slot gives an empty name, so the value
  // shows without a unit. Without a table the name comes from GetUnitString.
  const auto unitName = [this](std::size_t type) -> std::string {
    if (units_) return type < units_->size() && (*units_)[type] ? (*units_)[type]->shortName : std::string();
    return GetUnitString(static_cast<std::int32_t>(type), 1);
  };
  AltitudeEdit->setText(Q(Format("%d %s", r.AltitudeDisplay, unitName(UnitType::Length))));
  // A weather value the file does not hold reads as absent; the vapour
  // pressure is worked out from the humidity and the air's temperature.
  AbsPressEdit->setText(Q(Format("%s %s", WeatherText(r, TRunData::kFlagNoBarometer, "%2.1f", r.BarometerDisplay),
                                 unitName(UnitType::Pressure))));
  VapPressEdit->setText(
      Q(Format("%s %s", WeatherText(r, TRunData::kFlagNoHumidity | TRunData::kFlagNoAirTemp, "%2.1f", r.VaporDisplay),
               unitName(UnitType::Pressure))));
  AirTempEdit->setText(Q(Format("%s %s", WeatherText(r, TRunData::kFlagNoAirTemp, "%3.1f", r.AirTempDisplay),
                                unitName(UnitType::Temperature))));
  // The doubled percent sign prints one, so a humidity of 45 reads "45 %".
  HumidityEdit->setText(Q(Format("%s %%", WeatherText(r, TRunData::kFlagNoHumidity, "%.0f", r.HumidityDisplay))));
  RunCreatedInEdit->setText(Q(r.TagLine).trimmed());
  // The run holds its notes with CR LF line ends and the editor works with LF alone; SaveRunInfo
  // turns them back.
  RunNotesMemo->setPlainText(Q(r.Notes).replace("\r\n", "\n"));
  ModDateEdit->setText(LanguageDateTimeText(r.WriteTime));
  DateCreatedEdit->setText(LanguageDateTimeText(r.CreateTime));
}

void TRunInfoForm::BuildDrums() {
  auto* grid = static_cast<QGridLayout*>(DiveGroupBox->layout());
  const int n = static_cast<int>(run_->DrumCount());
  if (n == 0) {
    auto* none = new QLabel(Q(StrId(1321, "No Drum Data Available For This Run")), DiveGroupBox);
    // This label also goes into DrumLabels, so a run without drums has one label and no edits; the
    // two lists match in length only when there are drums.
    DrumLabels.push_back(none);
    // Spans four columns, the width of two caption and value pairs.
    grid->addWidget(none, 0, 0, 1, 4);
    return;
  }
  // Drums 1, 3, 5 ... in the left column, each even-numbered one beside the drum before it.
  for (int i = 0; i < n; ++i) {
    auto* edit = ReadOnlyEdit(DiveGroupBox);
    edit->setText(Q(run_->Drums[static_cast<std::size_t>(i)]->SerialText));
    // Wide enough for the whole serial text, with 20 pixels to spare for the frame and margins.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->text()) + 20);
    auto* caption = new QLabel(Q(Labelled(StrId(1320, "Drum ") + std::to_string(i + 1))).trimmed(), DiveGroupBox);
    // Drum 3 has i = 2 and goes to row 1, column 0; drum 4 has i = 3 and sits beside it in row 1,
    // column 2, with its text in column 3.
    const int row = i / 2;
    const int column = (i % 2) * 2;
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row, column + 1);
    DrumLabels.push_back(caption);
    DrumEdits.push_back(edit);
  }
}

void TRunInfoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog appears again; the message and the first focus
  // belong to the first time only.
  if (shownOnce_) return;
  shownOnce_ = true;
  if (!run_) {
    platform::MessageBox(StrId(1322, "Error - Run Not Loaded"), StrId(1323, "Closing Run Info Dialog"),
                         platform::MB_OK);
    // Left to the event loop, so the dialog finishes showing before it is closed.
    QTimer::singleShot(0, this, &QDialog::reject);
  }
  RunNotesMemo->setFocus();
}

void TRunInfoForm::ComboBoxRunTypeChange() { ComboBoxRunType->setToolTip(RunTypeHint(ComboBoxRunType->currentText())); }

// Runs when the type field is left or Enter is pressed, and again from SaveRunInfo. The second
// call finds the type already in the list and stores nothing. The search ignores case, so "ro"
// counts as the standard "RO".
void TRunInfoForm::ComboBoxRunTypeExit() {
  const QString text = ComboBoxRunType->currentText().toUpper();
  // A type the list holds is no new type of the operator's own.
  if (text.isEmpty() || ComboBoxRunType->findText(text, Qt::MatchFixedString) >= 0) return;
  {
    // Changing the list and the index would otherwise fire the change handler on passing states of
    // the text.
    const QSignalBlocker quiet(ComboBoxRunType);
    // Kept because changing the list can replace the text in the field. Typing "xy" puts "XY" in
    // the list, while the field still shows "xy" afterwards.
    const QString typed = ComboBoxRunType->currentText();
    // The operator's own type takes the place of the previous one; the standard types stay.
    if (ComboBoxRunType->count() > standardTypes_) ComboBoxRunType->removeItem(ComboBoxRunType->count() - 1);
    ComboBoxRunType->addItem(text);
    ComboBoxRunType->setCurrentIndex(-1);
    ComboBoxRunType->setEditText(typed);
  }
  // When it cannot be stored (the operator is told), the list keeps it for this showing.
  customType_.Store(text.toStdString());
}

bool TRunInfoForm::SaveRunInfo() {
  if (!run_) return false;
  // A type still being typed counts as left when the operator saves.
  ComboBoxRunTypeExit();
  // The run in memory takes the new values before the file is written and keeps them if saving
  // fails. That is why Apply reports to the opener either way.
  run_->Notes = RunNotesMemo->toPlainText().replace("\n", "\r\n").toStdString();
  run_->Title = RunTitleEdit->text().toStdString();
  // Converted once more here, as the field may still show lower case; the stored code does not
  // depend on how it was typed.
  run_->Code = RunTypeCode(ComboBoxRunType->currentText());
  // Zero means success; another value is an error code, which goes into the message.
  const std::uint16_t result = SaveFileInfo(run_);
  if (result == 0) return true;
  platform::MessageBox(
      StrId(1318, "Error Saving Data to RunFile\r\n Function Returned With Error Code: ") + std::to_string(result),
      StrId(1319, "Error"), platform::MB_OK);
  return false;
}

void TRunInfoForm::OKBtn2Click() {
  // After a failed save the dialog stays open with the entries in place, and the opener is not
  // told.
  if (!SaveRunInfo()) return;
  applied_();
  accept();
}

void TRunInfoForm::ApplyBtn2Click() {
  SaveRunInfo();
  // The opener shows what the run holds now, saved or not.
  applied_();
}

}  // namespace talmik7::runfiles
