#include "setup/ChangePID.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "PidGains.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"
#include "vcl/ChannelTag.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// The brakeConfig value that selects the propAir defaults; any other value falls to the eddy ones.
constexpr std::int16_t kProportionalAir = 3;
// Indexed like Gain and DefaultGain (0 P, 1 I, 2 D). The letter becomes part of the settings name,
// so a different order would mix up stored gains.
constexpr char kLetters[3] = {'P', 'I', 'D'};
constexpr int kButtonLeft = 15, kButtonWidth = 180, kButtonHeight = 17;

// Load, save and the channel buttons share this test, so a channel without the flag is neither
// read, written nor offered.
bool LoadControllable(const THWChannel& ch) { return (ch.flags & THWChannel::kFlagSetPoint) != 0; }

// Returns a reference, so the same call reads a gain or assigns it. Any g other than 0 or 1 means
// D.
double& Gain(THWChannel& ch, int g) { return g == 0 ? ch.gainP : (g == 1 ? ch.gainI : ch.gainD); }

double DefaultGain(const TMakeRun& run, const THWChannel& ch, int g) {
  if (run.brakeConfig == kProportionalAir) return g == 0 ? ch.propAirP : (g == 1 ? ch.propAirI : ch.propAirD);
  return g == 0 ? ch.eddyP : (g == 1 ? ch.eddyI : ch.eddyD);
}

}  // namespace

std::string PidValueName(const TMakeRun& run, const THWChannel& channel, char letter) {
  return PidValueName((run.flags & TMakeRun::kFlagNewLoad) != 0, channel.id, run.brakeConfig, letter);
}

// Works in two passes: defaults go in first, then each read passes the current gain as its
// fallback. If the settings cannot be read at all, the defaults are already in place.
void LoadPidGains(TMakeRun& run) {
  // A gain never stored, or stored in another type or size, is the brake's default.
  for (THWChannel* ch : run.channelIndex) {
    if (!LoadControllable(*ch)) continue;
    for (int g = 0; g < 3; ++g) Gain(*ch, g) = DefaultGain(run, *ch, g);
  }
  platform::ReadSettings(kPidKey, [&run](const platform::Registry& reg) {
    for (THWChannel* ch : run.channelIndex) {
      if (!LoadControllable(*ch)) continue;
      for (int g = 0; g < 3; ++g) Gain(*ch, g) = reg.ReadFloat(PidValueName(run, *ch, kLetters[g]), Gain(*ch, g));
    }
  });
}

bool SavePidGains(const TMakeRun& run) {
  return platform::WriteSettings([&run](platform::Registry& reg) {
    // Without the key nothing is written; the result still comes from WriteSettings.
    if (!reg.OpenKey(kPidKey, true)) return;
    for (THWChannel* ch : run.channelIndex) {
      if (!LoadControllable(*ch)) continue;
      for (int g = 0; g < 3; ++g) reg.WriteFloat(PidValueName(run, *ch, kLetters[g]), Gain(*ch, g));
    }
  });
}

// Builds the widgets without captions or channel buttons, which FormShow adds. The store is kept
// by reference and must outlive the dialog; the record may be null.
TChangePIDForm::TChangePIDForm(TMakeRun* record, TPidGainStore& gains, QWidget* owner)
    : QDialog(owner), record_(record), gains_(gains) {
  setObjectName("ChangePIDForm");
  setModal(true);
  if (QFont font; LanguageFormFont(font)) setFont(font);
  resize(453, 208);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout();
  ChannelGroup = new QGroupBox(this);
  ChannelGroup->setObjectName("ChannelGroup");
  auto* channelLayout = new QVBoxLayout(ChannelGroup);
  ChannelScrollBox = new QScrollArea(ChannelGroup);
  ChannelScrollBox->setObjectName("ChannelScrollBox");
  ChannelHost = new QWidget();
  ChannelScrollBox->setWidget(ChannelHost);
  // The host keeps the size FormShow gives it, so a long channel list scrolls instead of being
  // squeezed.
  ChannelScrollBox->setWidgetResizable(false);
  channelLayout->addWidget(ChannelScrollBox);
  groups->addWidget(ChannelGroup, 1);

  CoefGroup = new QGroupBox(this);
  CoefGroup->setObjectName("CoefGroup");
  auto* coef = new QGridLayout(CoefGroup);
  CurrentChannelLabel = new QLabel(CoefGroup);
  CurrentChannelLabel->setObjectName("CurrentChannelLabel");
  coef->addWidget(CurrentChannelLabel, 0, 0, 1, 2);
  PropLabel = new QLabel(CoefGroup);
  IntLabel = new QLabel(CoefGroup);
  DiffLabel = new QLabel(CoefGroup);
  CoefAEdit = new QLineEdit(CoefGroup);
  CoefAEdit->setObjectName("CoefAEdit");
  CoefBEdit = new QLineEdit(CoefGroup);
  CoefBEdit->setObjectName("CoefBEdit");
  CoefCEdit = new QLineEdit(CoefGroup);
  CoefCEdit->setObjectName("CoefCEdit");
  int row = 1;
  for (auto [l, e] :
       {std::pair{PropLabel, CoefAEdit}, std::pair{IntLabel, CoefBEdit}, std::pair{DiffLabel, CoefCEdit}}) {
    coef->addWidget(l, row, 0);
    coef->addWidget(e, row++, 1);
  }
  RestoreButton = new QPushButton(CoefGroup);
  RestoreButton->setObjectName("RestoreButton");
  // Keeps Enter on the OK button even when this one has the focus.
  RestoreButton->setAutoDefault(false);
  coef->addWidget(RestoreButton, row, 1);
  groups->addWidget(CoefGroup, 1);
  layout->addLayout(groups, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAutoDefault(false);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  int gain = 0;
  for (QLineEdit* e : {CoefAEdit, CoefBEdit, CoefCEdit}) {
    // The index is captured by value, so each box keeps its own 0, 1 or 2 while the loop variable
    // moves on.
    connect(e, &QLineEdit::editingFinished, this, [this, gain] { CoefEditExit(gain); });
    ++gain;
  }
  connect(RestoreButton, &QPushButton::clicked, this, [this] { RestoreButtonClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TChangePIDForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog hidden and shown again gets another show event; a second FormShow would add every
  // button and every before_ entry twice.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TChangePIDForm::FormShow() {
  setWindowTitle(Q(StrId(128, "PID Coefficients")));
  PropLabel->setText(Q(StrId(129, "Proportional:")));
  IntLabel->setText(Q(StrId(130, "Integral:")));
  DiffLabel->setText(Q(StrId(131, "Differential:")));
  ChannelGroup->setTitle(Q(StrId(132, "Available Channels")));
  std::string coef = StrId(133, "Channel Coefficients");
  if (record_ != nullptr && (record_->flags & TMakeRun::kFlagNewLoad)) coef += " (new method)";
  CoefGroup->setTitle(Q(coef));
  RestoreButton->setText(Q(StrId(134, "Restore Defaults")));
  OKBtn->setText(Q(StrId(1, "OK")));
  CancelBtn->setText(Q(StrId(2, "Cancel")));
  if (record_ == nullptr || record_->channelIndex.empty()) return;

  // Must come before Load, which overwrites the gains: Cancel then also undoes what was read from
  // the settings.
  for (THWChannel* ch : record_->channelIndex) before_.push_back({ch, {ch->gainP, ch->gainI, ch->gainD}});
  gains_.Load(*record_);

  int top = kButtonTop;
  int k = 0;
  for (THWChannel* ch : record_->channelIndex) {
    if (!LoadControllable(*ch)) continue;
    auto* b = new QRadioButton(Q(ch->name), ChannelHost);
    // The tag is how a click finds its channel again, so it is set before the first
    // ChannelButtonClick below.
    SetChannelTag(b, "Channel", ch->id);
    b->setGeometry(kButtonLeft, top, kButtonWidth, kButtonHeight);
    // The dialog is already being shown, and a child created this late stays hidden until shown
    // itself.
    b->show();
    connect(b, &QRadioButton::clicked, this, [this, b] { ChannelButtonClick(b); });
    Buttons.push_back(b);
    if (k == 0) ChannelButtonClick(b);
    if (ch->id == record_->setPointChannelId) {
      // setChecked does not emit clicked, so the gains are shown by a direct call. This replaces
      // the first channel's gains shown above.
      b->setChecked(true);
      ChannelButtonClick(b);
    }
    // Three buttons sit at 7, 31 and 55 and leave top at 79. That becomes the host's height, 7
    // pixels below the last button's end at 72.
    top += kButtonStep;
    ++k;
  }
  // Every name whole: the buttons as wide as the longest one needs, and the
  // list as wide as its buttons (a translated name can be longer than the
  // design width, and the coefficients beside it take their own width).
  int widest = kButtonWidth;
  for (QRadioButton* b : Buttons) widest = std::max(widest, b->sizeHint().width());
  for (QRadioButton* b : Buttons) b->resize(widest, kButtonHeight);
  ChannelHost->resize(kButtonLeft + widest, top);
  ChannelScrollBox->setMinimumWidth(ChannelHost->width() + 2 * ChannelScrollBox->frameWidth() +
                                    ChannelScrollBox->verticalScrollBar()->sizeHint().width());
  if (!Buttons.empty()) {
    // The buttons were created after the edit boxes, so the step from the last button to the P box
    // has to be set by hand.
    QWidget::setTabOrder(Buttons.back(), CoefAEdit);
  }
}

// A null channel shows zeros. setText does not emit editingFinished, so showing gains never writes
// them back.
void TChangePIDForm::ShowGains(const THWChannel* ch) {
  CoefAEdit->setText(ch ? Q(FloatToStr(ch->gainP)) : "0");
  CoefBEdit->setText(ch ? Q(FloatToStr(ch->gainI)) : "0");
  CoefCEdit->setText(ch ? Q(FloatToStr(ch->gainD)) : "0");
}

// Looks the channel up by the button's tag, not by which button is checked. An id the record lacks
// shows zeros.
void TChangePIDForm::ChannelButtonClick(QRadioButton* button) {
  CurrentChannelLabel->setText(button->text() + ":");
  const THWChannel* ch = nullptr;
  if (record_ != nullptr) {
    const std::int32_t i = record_->FindChannel(ChannelTag(button));
    if (i >= 0) ch = record_->channelIndex[static_cast<std::size_t>(i)];
  }
  ShowGains(ch);
}

// Radio buttons under one parent exclude each other, so the first checked one is the only one.
// Null means no record, nothing checked or an id not found.
THWChannel* TChangePIDForm::CheckedChannel() const {
  if (record_ == nullptr) return nullptr;
  for (QRadioButton* b : Buttons) {
    if (!b->isChecked()) continue;
    const std::int32_t i = record_->FindChannel(ChannelTag(b));
    return i >= 0 ? record_->channelIndex[static_cast<std::size_t>(i)] : nullptr;
  }
  return nullptr;
}

// Text that is no number counts as 0: "abc" stores 0 and the box then reads 0. The box is
// rewritten even when no channel is checked.
void TChangePIDForm::CoefEditExit(int gain) {
  QLineEdit* edit = gain == 0 ? CoefAEdit : (gain == 1 ? CoefBEdit : CoefCEdit);
  double value = 0.0;
  if (!TryStrToFloat(edit->text().toStdString(), value)) value = 0.0;
  if (THWChannel* ch = CheckedChannel()) Gain(*ch, gain) = value;
  edit->setText(Q(FloatToStr(value)));
}

void TChangePIDForm::RestoreButtonClick() {
  THWChannel* ch = CheckedChannel();
  if (ch == nullptr) return;
  // Changes the record only; the settings follow on OK, and Cancel undoes it. record_ cannot be
  // null here, since CheckedChannel found a channel.
  for (int g = 0; g < 3; ++g) Gain(*ch, g) = DefaultGain(*record_, *ch, g);
  ShowGains(ch);
}

void TChangePIDForm::OKBtnClick() {
  // Taking the focus ends the edit being typed in: its value is stored first.
  QWidget* focused = focusWidget();
  // The focused box is noted first, because afterwards the focus is on OK. The loop below stores
  // that box even if the focus change emitted no editingFinished, as in an inactive window.
  OKBtn->setFocus(Qt::OtherFocusReason);
  const QLineEdit* edits[] = {CoefAEdit, CoefBEdit, CoefCEdit};
  for (int g = 0; g < 3; ++g) {
    if (focused == edits[g]) CoefEditExit(g);
  }
  accept();
}

void TChangePIDForm::done(int result) {
  // Closing can take the focus from a box, and its editingFinished would write the box's text into
  // a channel after the gains were stored or put back.
  for (QLineEdit* e : {CoefAEdit, CoefBEdit, CoefCEdit}) e->blockSignals(true);
  // The store's result does not hold the dialog open: it closes and the record keeps the new
  // gains.
  if (result == QDialog::Accepted && record_ != nullptr && !record_->channelIndex.empty()) {
    gains_.Store(*record_);  // a failure is shown to the operator
  } else {
    // Cancel and the close box: every channel's gains as they were.
    for (auto& [ch, gains] : before_) {
      // before_ holds plain pointers, so the record's channels must stay alive while the dialog is
      // open.
      ch->gainP = gains[0];
      ch->gainI = gains[1];
      ch->gainD = gains[2];
    }
  }
  QDialog::done(result);
}

}  // namespace talmik7
