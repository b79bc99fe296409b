/*
 * Supplies what the gauge dialogs share: running with undo, number entry, channel lists, font and
 * colour choice, and common controls. Execute runs the dialog and calls the derived form's Restore
 * on any end but OK, so forms can change their gauge live. Number fields go through ReadNumber,
 * which flags bad text with a style sheet and leaves the target untouched; BindNumber reads that
 * style back as the error state. FillChannels lists channels in channelIndex order and sets
 * NoneIndex, on which ChannelAt and the channel handlers rely.
 */
#include "gaugeedit/GaugeEditBase.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <exception>
#include <limits>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "gaugeedit/GaugeFontSettings.h"
#include "vcl/Fonts.h"

namespace talmik7::gaugeedit {

namespace {

void ShowLocked(QWidget* edit, bool locked) {
  QPalette p = edit->palette();
  // Takes the colour from the application's palette, not the field's own, so that unlocking finds
  // the normal background again.
  p.setColor(QPalette::Base, QApplication::palette(edit).color(locked ? QPalette::Window : QPalette::Base));
  edit->setPalette(p);
}

}  // namespace

void LockTitle(QLineEdit* edit, bool locked) {
  edit->setReadOnly(locked);
  ShowLocked(edit, locked);
}

void LockTitle(QPlainTextEdit* edit, bool locked) {
  edit->setReadOnly(locked);
  ShowLocked(edit, locked);
}

namespace {

constexpr int kDialogFontPt = 10;  // the dialog's own face for Japanese and Chinese
constexpr int kIconPx = 12;        // the load-control mark before a channel's name
constexpr int kNoneString = 2300;
constexpr int kSwatchPx = 14;

QIcon LoadControlIcon() {
  QPixmap p(kIconPx, kIconPx);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(0x80, 0x30, 0x00), 1));
  g.setBrush(QColor(0xff, 0x90, 0x00));
  // The circle spans 1.5 to 10.5, which leaves the one-pixel outline inside the 12-pixel image.
  g.drawEllipse(QRectF(1.5, 1.5, kIconPx - 3, kIconPx - 3));
  g.end();
  return QIcon(p);
}

// The band rows' captions.
struct BandText {
  int id;
  const char* english;
};
constexpr BandText kColourTexts[] = {{62, "Color 1"}, {63, "Color 2"}, {64, "Color 3"}, {65, "Color 4"}};
constexpr BandText kRangeTexts[] = {{53, "Range 1:"}, {54, "Range 2:"}, {55, "Range 3:"}};

}  // namespace

QString TGaugeEditFormBase::S(int id, const char* english) { return QString::fromStdString(StrId(id, english)); }

QLabel* TGaugeEditFormBase::Caption(int id, const char* english, QWidget* owner) {
  return new QLabel(S(id, english), owner);
}

// k is 0 to 3 and is not checked; the object names count from 1, Color1 to Color4.
QPushButton* TGaugeEditFormBase::BandColourButton(int k) {
  const BandText& t = kColourTexts[k];
  auto* c = new QPushButton(S(t.id, t.english), this);
  c->setObjectName(QStringLiteral("Color%1").arg(k + 1));
  return c;
}

QLabel* TGaugeEditFormBase::RangeCaption(int k, QWidget* owner) {
  return Caption(kRangeTexts[k].id, kRangeTexts[k].english, owner);
}

// MakeButtons must have run, since it creates the two buttons added here.
QLayout* TGaugeEditFormBase::ButtonRow() {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  return buttons;
}

// Only the face's name is used, at a fixed size. Setting the font here, before a derived form
// makes its fields, lets NumberEdit measure its width with it.
TGaugeEditFormBase::TGaugeEditFormBase(const TGaugeEditArgs& args, QWidget* owner) : QDialog(owner), Args(args) {
  if (LanguageHasOwnGaugeFace(Args.LanguageOffset)) {
    TGaugeFont face;
    ApplyLanguageGaugeFace(Args.LanguageOffset, face);
    setFont(MakeFontPt(QString::fromStdString(face.Name), kDialogFontPt));
  }
}

// A standard exception counts as a cancel, so the gauge is put back instead of being left half
// edited.
bool TGaugeEditFormBase::Execute() {
  bool ok = false;
  try {
    ok = exec() == QDialog::Accepted;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) Restore();
  return ok;
}

// Writes value only when it returns true. An empty field returns false without an error mark, so
// callers keep their old number in both cases.
bool TGaugeEditFormBase::ReadNumber(QLineEdit* edit, double& value) {
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) {
    edit->setStyleSheet(QString());
    edit->setToolTip(QString());
    return false;
  }
  bool ok = false;
  double v = QLocale().toDouble(text, &ok);
  if (!ok) v = text.toDouble(&ok);  // the C form is read too
  if (!ok || !std::isfinite(v)) {
    edit->setStyleSheet(QString::fromLatin1(kInvalidStyle));
    edit->setToolTip(S(2174, "Not a number: the value is kept."));
    return false;
  }
  edit->setStyleSheet(QString());
  edit->setToolTip(QString());
  value = v;
  return true;
}

// For a number that reads well but that the caller does not accept; sets the same mark as
// ReadNumber.
void TGaugeEditFormBase::RefuseNumber(QLineEdit* edit, const QString& why) {
  edit->setStyleSheet(QString::fromLatin1(kInvalidStyle));
  edit->setToolTip(why);
}

bool TGaugeEditFormBase::ReadWhole(QLineEdit* edit, int& value) {
  double v = 0;
  if (!ReadNumber(edit, v)) return false;
  // Accepts 3 and 3.0 but not 3.5. The size test comes before the cast, which would be undefined
  // for a double outside the range of int.
  if (v != std::trunc(v) || std::abs(v) > std::numeric_limits<int>::max()) {
    edit->setStyleSheet(QString::fromLatin1(kInvalidStyle));
    edit->setToolTip(S(2175, "Not a whole number: the value is kept."));
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// Writes the choice straight into the record, and marks a change only when the channel really
// differs.
QComboBox* TGaugeEditFormBase::PlainChannelBox() {
  auto* box = new QComboBox(this);
  box->setObjectName(QStringLiteral("ChannelComboBox"));
  FillChannels(box, Args.Info->ChannelId);
  // Without a run "None" is the single entry, so it is shown as selected.
  if (!Args.Run) box->setCurrentIndex(NoneIndex);
  connect(box, &QComboBox::activated, this, [this, box](int row) {
    ChannelId& id = Args.Info->ChannelId;
    if (row == NoneIndex) {
      box->setCurrentIndex(-1);
      if (id == ChannelType::None) return;
      id = ChannelType::None;
      MarkChanged();
    } else if (const THWChannel* ch = ChannelAt(row); ch && ch->id != id) {
      id = ch->id;
      MarkChanged();
    }
  });
  return box;
}

// Fifteen digits keep 0.1 as 0.1; seventeen would show 0.10000000000000001.
QString TGaugeEditFormBase::Num(double v) { return QString::number(v, 'g', 15); }

// The field is captured by reference and must live as long as the form.
void TGaugeEditFormBase::BindNumber(QLineEdit* edit, double& field) {
  connect(edit, &QLineEdit::editingFinished, this, [this, edit, &field] {
    double v = 0;
    if (ReadNumber(edit, v) && v != field) {
      field = v;
      MarkChanged();
    }
    // Bad text stays visible for correction, while an emptied field gets the current number back.
    if (edit->styleSheet().isEmpty()) edit->setText(Num(field));
  });
}

// Looks at the record's channel at the moment of the call, so it has to be called again after the
// channel changes.
void TGaugeEditFormBase::EnableForLoadChannel(std::initializer_list<QWidget*> widgets) const {
  const bool on = IsLoadChannel(Args.Info->ChannelId);
  for (QWidget* w : widgets) w->setEnabled(on);
}

int TGaugeEditFormBase::FillChannels(QComboBox* box, ChannelId id) {
  // Clearing and refilling would otherwise send index changes to anything connected to the box.
  const QSignalBlocker hold(box);
  box->clear();
  const QIcon mark = LoadControlIcon();
  box->setIconSize(QSize(kIconPx, kIconPx));
  if (Args.Run) {
    for (const THWChannel* ch : Args.Run->channelIndex) {
      // A null channel still gets an entry, with an empty name, so that row numbers keep matching
      // channelIndex.
      const QString name = QString::fromStdString(ch ? ch->name : std::string());
      if (ch && (ch->flags & THWChannel::kFlagSetPoint))
        box->addItem(mark, name);
      else
        box->addItem(name);
    }
  }
  box->addItem(S(kNoneString, "None"));
  // "None" comes last: with three channels at rows 0 to 2, it is row 3.
  NoneIndex = box->count() - 1;
  const std::int32_t at = Args.Run ? Args.Run->FindChannel(id) : -1;
  box->setCurrentIndex(at);
  return NoneIndex;
}

// Gives null for -1, for the "None" row and for an empty slot, so callers must test the result.
const THWChannel* TGaugeEditFormBase::ChannelAt(int row) const {
  if (!Args.Run || row < 0 || row >= static_cast<int>(Args.Run->channelCount())) return nullptr;
  return Args.Run->channelIndex[static_cast<std::size_t>(row)];
}

bool TGaugeEditFormBase::IsLoadChannel(ChannelId id) const {
  if (!Args.Run) return false;
  const std::int32_t at = Args.Run->FindChannel(id);
  const THWChannel* ch = ChannelAt(at);
  return ch && (ch->flags & THWChannel::kFlagSetPoint);
}

// Calls apply for each font tried while the dialog is open, so apply must stand repeated calls.
void TGaugeEditFormBase::ChooseFont(const QFont& start, const std::function<void(const QFont&)>& apply) {
  QFontDialog dialog(start, this);
  dialog.setObjectName(QStringLiteral("FontDlg"));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  connect(&dialog, &QFontDialog::currentFontChanged, this, [&](const QFont& f) {
    apply(f);
    MarkChanged();
  });
  if (dialog.exec() == QDialog::Accepted) {
    // Applied again because accepting the starting font may come without a change signal.
    apply(dialog.selectedFont());
    MarkChanged();
  }
}

// Returns true only for an accepted colour that differs; otherwise colour is left as it was.
bool TGaugeEditFormBase::ChooseColor(TColor& colour) {
  QColorDialog dialog(ToQColor(colour), this);
  dialog.setObjectName(QStringLiteral("ColorDlg"));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const TColor chosen = FromQColor(dialog.selectedColor());
  if (chosen == colour) return false;
  colour = chosen;
  return true;
}

void TGaugeEditFormBase::ShowColor(QPushButton* button, TColor colour) {
  QPixmap p(kSwatchPx, kSwatchPx);
  p.fill(ToQColor(colour));
  button->setIcon(QIcon(p));
  // Keeps the colour itself on the button, where it can be read back without looking at the icon.
  button->setProperty("Color", colour);
}

QLineEdit* TGaugeEditFormBase::NumberEdit(double v) {
  auto* e = new QLineEdit(Num(v), this);
  e->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-0000.000")) + 12);
  return e;
}

QLineEdit* TGaugeEditFormBase::NumberEdit(double v, const char* name) {
  QLineEdit* e = NumberEdit(v);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Returns the next free row for the caller to go on from: limits and averaging take rows 0 to 2
// and the bands 3 to 9, so the result is 10.
int TGaugeEditFormBase::LayLimitsAndBands(QGridLayout* grid, QLineEdit* min, QLineEdit* max, QComboBox* averaging,
                                          const std::array<QPushButton*, 4>& colour,
                                          const std::array<QLineEdit*, 3>& range) {
  int row = 0;
  grid->addWidget(Caption(56, "Min:", this), row, 0, Qt::AlignRight);
  grid->addWidget(min, row++, 1);
  grid->addWidget(Caption(57, "Max:", this), row, 0, Qt::AlignRight);
  grid->addWidget(max, row++, 1);
  grid->addWidget(Caption(51, "Averaging:", this), row, 0, Qt::AlignRight);
  grid->addWidget(averaging, row++, 1);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(colour[static_cast<std::size_t>(k)], row++, 0, 1, 2);
    if (k == 3) break;
    grid->addWidget(RangeCaption(k, this), row, 0, Qt::AlignRight);
    grid->addWidget(range[static_cast<std::size_t>(k)], row++, 1);
  }
  return row;
}

QComboBox* TGaugeEditFormBase::AverageBox(int count, int averaging) {
  auto* box = new QComboBox(this);
  box->setObjectName(QStringLiteral("AverageBox"));
  for (int i = 1; i <= count; ++i) box->addItem(QString::number(i));
  // Entry n sits at index n - 1, so averaging over 5 selects index 4.
  box->setCurrentIndex(averaging - 1);
  return box;
}

QSlider* TGaugeEditFormBase::DigitalSizeSlider(double height) {
  auto* s = new QSlider(Qt::Horizontal, this);
  s->setObjectName(QStringLiteral("DigitalSize"));
  s->setRange(kDigitalSizeMin, kDigitalSizeMax);
  s->setTickPosition(QSlider::TicksBelow);
  // Set after the range, because a slider clamps its value to the range in force. A height between
  // two steps is shown at the lower one.
  s->setValue(static_cast<int>(std::trunc(height / kDigitalSizeStep)));
  return s;
}

QLayout* TGaugeEditFormBase::LoadControlLegend() {
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("LoadControlImage"));
  image->setPixmap(LoadControlIcon().pixmap(kIconPx, kIconPx));
  auto* label = new QLabel(QStringLiteral("- ") + S(68, "Load Control Channel"), this);
  label->setObjectName(QStringLiteral("LoadControlLabel"));
  auto* row = new QHBoxLayout;
  row->addWidget(image);
  row->addWidget(label, 1);
  return row;
}

// Cancel leads to reject, which makes Execute restore the gauge; no undo is done here.
void TGaugeEditFormBase::MakeButtons() {
  OKBtn = new QPushButton(S(1, "OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(S(2, "Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // The field being typed in is left first, so that its entry counts.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtn->setFocus(Qt::OtherFocusReason);
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace talmik7::gaugeedit
