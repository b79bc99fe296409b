// The page "Run Information": the next run's folder and name, chosen in the
// borrowed tree or typed, and the run's header data.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/CustomRunType.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "vcl/Dialogs.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// Unit types of the page.
// The redline is typed in thousands of the RPM unit.
constexpr double kScaleThousand = 1000.0;
constexpr int kDefaultPlug = 720;
// The largest value the run's 16-bit plugFiring can hold.
constexpr int kMostPlug = 32767;
constexpr int kPlugChoices[] = {90, 180, 360, 720};
// Warnings sit 5 % either side of a limit.
constexpr double kLowWarningShare = 0.95, kHighWarningShare = 1.05;
// Type hints: the standard types by code and by their texts 1324..1328.
constexpr struct {
  const char* code;
  int codeText, hintText;
  const char* hint;
} kTypeHints[] = {{"RO", 1324, 1329, "RO - Roll On"},
                  {"AG", 1325, 1330, "AG - All Gears"},
                  {"FA", 1326, 1331, "FA - Fast Acceleration"},
                  {"NG", 1327, 1332, "NG - Negative"},
                  {"LC", 1328, 1333, "LC - Load Control"}};

// Clamps before the cast, since converting an out-of-range or NaN double to a 16-bit integer is
// undefined. NaN gives 0, 40000 gives 32767, and -12.7 is cut to -12.
std::int16_t ToInt16(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int16_t>(std::clamp(v, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int16_t>::max())));
}

// The three values move together, so a new limit leaves no old warning behind. A limit of 10000
// gives warnings at 9500 and 10500.
void SetLimits(THWChannel& ch, double limit) {
  ch.SetLimit(limit);
  ch.SetLowWarning(kLowWarningShare * limit);
  ch.SetHighWarning(kHighWarningShare * limit);
}

// Line ends: the memo shows lines, the run set-up keeps CR LF between them.
std::string ToStoredNotes(const QString& shown) {
  std::string out;
  for (char c : S(shown)) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

// Undoes ToStoredNotes. Just a CR directly before an LF is dropped; a lone CR is kept as text.
QString ToShownNotes(const std::string& stored) {
  std::string out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
    out += stored[i];
  }
  return Q(out);
}

}  // namespace

// Falls back to a plain unit when there is no unit list, the type is out of range or its slot is
// empty, so callers need no null check. The fallback is static, so the reference stays valid after
// the return.
const TUnit& TConfigForm::UnitOf(int type) const {
  static const TUnit kPlain;
  if (Units == nullptr || type < 0 || static_cast<std::size_t>(type) >= Units->size()) return kPlain;
  const auto& u = (*Units)[static_cast<std::size_t>(type)];
  return u ? *u : kPlain;
}

// Changes what the page shows and RunFolder, but not the run itself; callers that choose a new
// name also call SetRunPath.
void TConfigForm::ShowRunPath(const std::string& path) {
  const RunPathParts parts = SplitRunPath(path);
  RunFolder = parts.folder;
  Dir->setToolTip(Q(RunFolder));
  const int width = std::max(Dir->width(), Dir->minimumWidth());
  // A long folder is shortened in the middle to fit the label, so its start and end stay readable;
  // the tooltip carries it whole.
  Dir->setText(QFontMetrics(Dir->font()).elidedText(Q(RunFolder), Qt::ElideMiddle, width));
  Filename->setText(Q(parts.fileName));
  // FilenameExit acts on a modified field, so a name put here by the program must not count as
  // typed.
  Filename->setModified(false);
  Ext->setText(Q(parts.extension));
}

void TConfigForm::SetRunPath(const std::string& path) {
  if (Run != nullptr) Run->SetRunPath(path);  // cut to the record's 255 characters
}

void TConfigForm::ReadNotes(const std::string& text) {
  Notes->clear();
  if (!text.empty()) Notes->setPlainText(ToShownNotes(text));
}

// Fills the page from a run. LimitControlValues works on the member Run and not on the parameter,
// so the two must be the same run, as they are when the tree handler calls this.
void TConfigForm::ShowRunSettings(TMakeRun& run) {
  Title->setText(Q(run.title));
  const TUnit& rpm = UnitOf(UnitType::EngineSpeed);
  // A redline of 8500 with scale 1 and offset 0 is shown as 8.5.
  TachRedline->setText(Q(FloatToStr((run.redline * rpm.scale + rpm.offset) * 0.001)));
  const TUnit& speed = UnitOf(UnitType::Speed);
  TireSpeed->setText(Q(FloatToStr(RoundToStep(run.tireSpeedRating * speed.scale + speed.offset, 1))));
  // The run just loaded may have a lower redline or tire speed than the one before, so the start
  // and stop values are fitted to it.
  LimitControlValues();
  const TUnit& length = UnitOf(UnitType::Length);
  Altitude->setText(Q(FloatToStr(RoundToStep(run.altitude * length.scale + length.offset, 1))));
  {
    const QSignalBlocker block(Type);
    // The index is cleared before the text is set, so a type missing from the list can be shown
    // too. The signals are blocked, which is why SetHint is called by hand afterwards.
    Type->setCurrentIndex(-1);
    Type->setEditText(Q(run.RunType()));
  }
  SetHint(Type);
  ReadNotes(run.notes);
  {
    const QSignalBlocker block(Plug);
    const auto* found = std::find(std::begin(kPlugChoices), std::end(kPlugChoices), run.plugFiring);
    // A firing value outside the offered choices leaves no item selected, and the number appears
    // as edit text only.
    Plug->setCurrentIndex(found != std::end(kPlugChoices) ? static_cast<int>(found - std::begin(kPlugChoices)) : -1);
    Plug->setEditText(QString::number(run.plugFiring));
  }
  ShowRunPath(run.RunPath());
  for (QLineEdit* e : {Title, TachRedline, TireSpeed, Altitude, Type->lineEdit(), Plug->lineEdit()})
    e->setModified(false);
}

// ---------------------------------------------------------------------------
// The borrowed tree.

void TConfigForm::QKTreeView1Change(TTreeNode* node) {
  // Selection changes are ignored while this page does not have the tree.
  if (!treeBorrowed_ || TreeView == nullptr) return;
  if (node != nullptr && Run != nullptr && !node->Data.Path.empty()) {
    MappedFolder = node->Data.IsMapped;
    MappedName.clear();
    if (MappedFolder) {
      if (const TTreeNode* top = TreeView->FindMappedNode(node)) MappedName = S(top->Text);
    }
    std::string next;
    if (TreeView->IsNodeDirectory(node) || node->Data.IsDrive) {
      // For a folder or drive, the newest run file supplies the header data. When there is none,
      // or it fails the check, the data comes from the settings instead.
      const std::string folder = AddTrailingBackslash(node->Data.Path);
      const std::string newest = FindNewestRunFile(folder);
      if (!newest.empty() && CheckForRunFile(newest.c_str()) == 0)
        LoadMakeRunFromRunFile(Run, newest);
      else
        InitMakeRunFromSettings(Run);
      next = GetNextRunName(folder);
    } else {
      // For a file, that file supplies the data and the next name follows from its own, not from
      // the folder's newest run.
      const std::string& path = node->Data.Path;
      if (CheckForRunFile(path.c_str()) == 0)
        LoadMakeRunFromRunFile(Run, path);
      else
        InitMakeRunFromSettings(Run);
      next = GetNextRunNameAfter(path);
    }
    // Set after the run's data is filled in, so the new name is what remains in Run, whatever the
    // filling left there.
    SetRunPath(next);
    // The folder is read back from the run rather than from next, because SetRunPath may have cut
    // the path.
    settings_.StoreNextRunFolder(SplitRunPath(Run->RunPath()).folder);
    ShowRunSettings(*Run);
  }
  host_.TreeNodeChanged(node);
}

// ---------------------------------------------------------------------------
// Field exits.

void TConfigForm::FilenameExit() {
  // Only a name the operator typed is acted on: leaving the field as it was
  // keeps the name shown (it may be an existing run, which OK then asks about).
  if (Run == nullptr || !Filename->isModified()) return;
  // Cleared before the message box can open, so another exit raised while it is up returns at
  // once.
  Filename->setModified(false);
  const std::string name = S(Filename->text().trimmed());
  // A name is a name in the run folder: no folder part, no way out of it.
  if (HasInvalidFileNameChars(name) || name.find("..") != std::string::npos) {
    vcl::MessageDlg(StrId(197, "Name contains invalid characters."), vcl::TMsgDlgType::mtError, platform::MB_OK);
    // The name shown goes back to the run's current one, and Run is left unchanged.
    ShowRunPath(Run->RunPath());
    Filename->setFocus();
    return;
  }
  // An emptied field asks for the folder's next name. Otherwise folder, name and extension are
  // joined with nothing between them, so RunFolder must end in a separator and Ext must carry its
  // dot.
  const std::string next =
      name.empty() ? GetNextRunName(RunFolder) : GetNextRunNameAfter(RunFolder + name + S(Ext->text()));
  ShowRunPath(next);
  SetRunPath(next);
}

void TConfigForm::TitleExit() {
  if (Run != nullptr) Run->title = S(Title->text());
}

void TConfigForm::NotesExit() {
  if (Run == nullptr) return;
  Run->notes = ToStoredNotes(Notes->toPlainText());
  // The memo is filled again from the stored form, so it shows what the run now holds.
  ReadNotes(Run->notes);
}

// Text that is no whole number becomes 720; zero, negative and too large numbers become 32767. The
// value then fits the 16-bit field, so "abc" gives 720 and "40000" gives 32767.
void TConfigForm::PlugExit() {
  if (Run == nullptr) return;
  int v = kDefaultPlug;
  if (!TryStrToInt(S(Plug->currentText()), v)) v = kDefaultPlug;
  if (v <= 0 || v > kMostPlug) v = kMostPlug;
  Run->plugFiring = static_cast<std::int16_t>(v);
  const QSignalBlocker block(Plug);
  const auto* found = std::find(std::begin(kPlugChoices), std::end(kPlugChoices), v);
  Plug->setCurrentIndex(found != std::end(kPlugChoices) ? static_cast<int>(found - std::begin(kPlugChoices)) : -1);
  Plug->setEditText(QString::number(v));
}

// Reads a number or, on failure, reports it, puts the focus back and returns false. The callers
// then show the value in force again and leave what is stored unchanged.
bool TConfigForm::TypedNumber(QLineEdit* edit, double& value) {
  if (TryStrToFloat(S(edit->text()), value)) return true;
  // Text that is no number is refused (it would otherwise count as 0: a
  // redline or tire speed of 0 sets every limit and alarm to 0).
  vcl::MessageDlg("'" + S(edit->text().trimmed()) + "' is not a valid floating point value", vcl::TMsgDlgType::mtError,
                  platform::MB_OK);
  edit->setFocus();
  return false;
}

void TConfigForm::TachRedlineExit() {
  if (Run == nullptr) return;
  const TUnit& rpm = UnitOf(UnitType::EngineSpeed);
  double x = 0.0;
  if (!TypedNumber(TachRedline, x)) {
    TachRedline->setText(Q(FloatToStr((Run->redline * rpm.scale + rpm.offset) * 0.001)));
    return;
  }
  // Undoes the display conversion before normalizing: with scale 1 and offset 0, a typed 8.5
  // becomes 8500.
  const double redline = NormalizeRedline((x - rpm.offset) / rpm.scale * kScaleThousand);
  Run->redline = redline;
  if (const std::int32_t i = Run->FindChannel(ChannelType::RPM); i >= 0) {
    SetLimits(*Run->channelIndex[static_cast<std::size_t>(i)], redline);
  }
  // Needs the new redline in Run already, since the RPM start and stop values are lowered to it.
  LimitControlValues();
  TachRedline->setText(Q(FloatToStr((redline * rpm.scale + rpm.offset) * 0.001)));
}

void TConfigForm::TireSpeedExit() {
  if (Run == nullptr) return;
  const TUnit& speed = UnitOf(UnitType::Speed);
  double typed = 0.0;
  if (!TypedNumber(TireSpeed, typed)) {
    TireSpeed->setText(Q(FloatToStr(RoundToStep(Run->tireSpeedRating * speed.scale + speed.offset, 1))));
    return;
  }
  const double x = RoundToStep((typed - speed.offset) / speed.scale, 1);
  const double m = Run->maxSpeed;
  // The dyno's maximum caps the rating once it is known. With a maximum of 293, a typed 300 is
  // kept as 293; with a maximum of 0 it stays 300.
  const double stored = (m <= 0 || m >= x) ? x : m;
  // Must be stored before LimitControlValues, which compares the rating with the dyno's maximum.
  Run->tireSpeedRating = stored;
  for (ChannelId id : ChannelType::DrumSpeeds) {
    if (const std::int32_t i = Run->FindChannel(id); i >= 0)
      SetLimits(*Run->channelIndex[static_cast<std::size_t>(i)], stored);
  }
  LimitControlValues();
  TireSpeed->setText(Q(FloatToStr(RoundToStep(stored * speed.scale + speed.offset, 1))));
}

void TConfigForm::AltitudeExit() {
  if (Run == nullptr) return;
  const TUnit& length = UnitOf(UnitType::Length);
  double typed = 0.0;
  if (TypedNumber(Altitude, typed)) {
    // Rounded to a whole number first, then clamped to 16 bits. With scale 0.3048 and offset 0, a
    // typed 1500 gives 4921.26 and is kept as 4921.
    Run->altitude = ToInt16(RoundToStep((typed - length.offset) / length.scale, 1));
  }
  Altitude->setText(QString::number(Run->altitude));
}

void TConfigForm::SetHint(QComboBox* box) {
  const std::string text = S(box->currentText());
  // Starts empty, so a type that matches no entry clears the tooltip left by the one before.
  QString hint;
  for (const auto& h : kTypeHints) {
    if (text == h.code || text == LoadStringFromDll(h.codeText)) hint = Q(StrId(h.hintText, h.hint));
  }
  box->setToolTip(hint);
}

void TConfigForm::TypeChange() { SetHint(Type); }

void TConfigForm::TypeExit() {
  if (Run == nullptr) return;
  QString text = Type->currentText().toUpper();
  // A run type is at most two characters: "rox" becomes "RO".
  if (text.size() >= 3) text.truncate(2);
  Run->SetRunType(S(text));
  {
    const QSignalBlocker block(Type);
    const int found = Type->findText(text, Qt::MatchFixedString);
    if (!text.isEmpty() && found < 0) {
      // A list longer than the standard types ends in a custom one, which the new type replaces;
      // the standard types are not removed.
      if (Type->count() > StandardTypeCount) Type->removeItem(Type->count() - 1);
      Type->addItem(text);
      SaveCustomRunType(S(text));
    }
    Type->setCurrentIndex(-1);
    Type->setEditText(Q(Run->RunType()));
  }
  SetHint(Type);
}

void TConfigForm::AFOnClick() {
  if (Run != nullptr) Run->afHeater = 1;
}

void TConfigForm::AFOffClick() {
  // Returning when the heater is already off keeps repeated clicks from showing the warning again.
  if (Run == nullptr || Run->afHeater == 0) return;
  Run->afHeater = 0;
  vcl::MessageDlg(StrId(1293, "The Air/Fuel heater must be on for the sensor to function correctly."),
                  vcl::TMsgDlgType::mtWarning, platform::MB_OK);
}

void TConfigForm::AFTypeComboBoxChange() {
  if (Run == nullptr || Run->channelIndex.empty()) return;
  for (THWChannel* ch : Run->channelIndex) {
    // Fuel types count from 1 while the list counts from 0. The choice goes to each channel whose
    // id maps to the air/fuel type.
    if (ChannelType::Of(ch->id) == ChannelType::AirFuel) ch->airFuelType = AFTypeComboBox->currentIndex() + 1;
  }
  StoreFuelSelection(AFTypeComboBox->currentIndex() + 1);
}

void TConfigForm::UpdateTimerTimer() {
  double humidity = 0.0, temperature = 0.0, pressure = 0.0;
  if (!host_.GetWeatherValues(humidity, temperature, pressure)) {
    for (QLineEdit* e : {Humid, AirTemp, Pressure}) e->setText("N/A");
    return;
  }
  const TUnit& t = UnitOf(UnitType::Temperature);
  const TUnit& p = UnitOf(UnitType::Pressure);
  // The class library's "%f": two decimals.
  Humid->setText(Q(Format("%f", humidity)));
  // Temperature and pressure arrive in internal units and are converted here; humidity is shown as
  // received.
  AirTemp->setText(Q(Format("%f", temperature * t.scale + t.offset)));
  Pressure->setText(Q(Format("%f", pressure * p.scale + p.offset)));
}

}  // namespace talmik7
