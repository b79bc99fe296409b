/*
 * Lets the user edit copies of the gauge title options and the default gauge font, and passes them
 * on through apply_ only when asked. The controls write each edit into Options or Font and call
 * Changed, which enables ApplyButton; that button's enabled state is the only record that
 * something is waiting to be applied. Both choosers work on a copy of Font and end in
 * SetChosenFont, which stores it, shows it and marks the change. ApplyClick hands the whole form
 * to apply_ and disables the button again, and OKClick does the same before closing.
 */
#include "gaugepanel/TemplateOptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Resource.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"
#include "vcl/StringText.h"

namespace talmik7::gaugepanel {

namespace {

constexpr int kDialogFontPt = 10;  // the dialog's own face for Japanese and Chinese
constexpr int kSwatchPx = 20;

}  // namespace

// Options and font are copied, so edits do not reach the caller's objects. The apply object is
// kept by reference and must outlive the form.
TTemplateOptionsForm::TTemplateOptionsForm(TTemplateOptionsApply& apply, const TGaugeTitleOptions& options,
                                           const gaugeedit::TGaugeFont& font, std::int32_t languageOffset,
                                           QWidget* owner)
    : QDialog(owner), Options(options), Font(font), apply_(apply) {
  setObjectName(QStringLiteral("TemplateOptionsForm"));
  setWindowTitle(S(1475, "MakeRun Template Options"));
  if (gaugeedit::LanguageHasOwnGaugeFace(languageOffset)) {
    // Only the name of this face is used; the point size comes from kDialogFontPt.
    gaugeedit::TGaugeFont face;
    ApplyLanguageGaugeFace(languageOffset, face);
    setFont(MakeFontPt(QString::fromStdString(face.Name), kDialogFontPt));
  }

  DefaultTitlesCheckBox = new QCheckBox(S(1476, "Use Default Titles on Gauges"), this);
  DisplayUnitsCheckBox = new QCheckBox(S(1477, "Display Units on Gauges"), this);
  AlignLeftRadioButton = new QRadioButton(S(1478, "Align Left"), this);
  AlignRightRadioButton = new QRadioButton(S(1479, "Align Right"), this);
  FontLabel = new QLabel(S(1480, "Default Gauge Font:"), this);
  SampleLabel = new QLabel(S(1484, "Sample:"), this);
  SampleEdit = new QLineEdit(S(1481, "Gauge Font"), this);
  SampleEdit->setReadOnly(true);
  FontButton = new QPushButton(S(1482, "Font"), this);
  ApplyFontCheckBox = new QCheckBox(S(1483, "Apply Font to Current Gauges"), this);
  SizeLabel = new QLabel(S(1487, "Font Size:"), this);
  SizeEdit = new QLineEdit(this);
  SizeEdit->setReadOnly(true);
  SizeEdit->setMaximumWidth(50);
  ColorLabel = new QLabel(S(1488, "Font Color:"), this);
  ColorSwatch = new QFrame(this);
  ColorSwatch->setFrameShape(QFrame::Box);
  ColorSwatch->setFixedSize(kSwatchPx * 2, kSwatchPx);
  ColorSwatch->setAutoFillBackground(true);
  // A QFrame has no clicked signal, so the form watches the swatch's events itself and opens the
  // colour chooser from eventFilter.
  ColorSwatch->installEventFilter(this);
  OKButton = new QPushButton(S(1, "OK"), this);
  CancelButton = new QPushButton(S(2, "Cancel"), this);
  ApplyButton = new QPushButton(S(3, "Apply"), this);
  // The first pair spells out its type so that the braced pairs after it can convert to the same
  // one. The names let the widgets be found with findChild.
  for (auto [w, name] : {std::pair<QWidget*, const char*>{DefaultTitlesCheckBox, "DefaultTitlesCheckBox"},
                         {DisplayUnitsCheckBox, "DisplayUnitsCheckBox"},
                         {AlignLeftRadioButton, "AlignLeftRadioButton"},
                         {AlignRightRadioButton, "AlignRightRadioButton"},
                         {SampleEdit, "SampleEdit"},
                         {FontButton, "FontButton"},
                         {ApplyFontCheckBox, "ApplyFontCheckBox"},
                         {SizeEdit, "SizeEdit"},
                         {ColorSwatch, "ColorSwatch"},
                         {OKButton, "OKButton"},
                         {CancelButton, "CancelButton"},
                         {ApplyButton, "ApplyButton"}})
    w->setObjectName(QString::fromLatin1(name));

  auto* titles = new QGroupBox(this);
  auto* tl = new QVBoxLayout(titles);
  tl->addWidget(DefaultTitlesCheckBox);
  tl->addWidget(DisplayUnitsCheckBox);
  auto* align = new QHBoxLayout;
  align->addSpacing(18);
  // Adding the radio buttons to this layout makes the group box their parent. Radio buttons with
  // the same parent exclude each other, so no QButtonGroup is needed.
  align->addWidget(AlignLeftRadioButton);
  align->addWidget(AlignRightRadioButton);
  tl->addLayout(align);

  auto* fonts = new QGroupBox(this);
  auto* fl = new QGridLayout(fonts);
  fl->addWidget(FontLabel, 0, 0, 1, 3);
  fl->addWidget(SampleLabel, 1, 0);
  fl->addWidget(SampleEdit, 1, 1);
  fl->addWidget(FontButton, 1, 2);
  fl->addWidget(SizeLabel, 2, 0);
  fl->addWidget(SizeEdit, 2, 1, Qt::AlignLeft);
  fl->addWidget(ColorLabel, 3, 0);
  fl->addWidget(ColorSwatch, 3, 1, Qt::AlignLeft);
  fl->addWidget(ApplyFontCheckBox, 4, 0, 1, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(ApplyButton);
  auto* root = new QVBoxLayout(this);
  root->addWidget(titles);
  root->addWidget(fonts);
  root->addStretch();
  root->addLayout(buttons);
  // The designed size, larger where the texts of a language need more room.
  resize(QSize(kWidth, kHeight).expandedTo(minimumSizeHint()));

  // The controls are filled before any signal is connected. Otherwise showing the starting values
  // would run the handlers below and enable Apply with nothing edited.
  DefaultTitlesCheckBox->setChecked(Options.DefaultTitles);
  DisplayUnitsCheckBox->setChecked(Options.DisplayUnits);
  (Options.AlignUnits == 1 ? AlignLeftRadioButton : AlignRightRadioButton)->setChecked(true);
  // The alignment matters only while units are shown. Disabling the buttons leaves
  // Options.AlignUnits as it is, so the choice is still there when units are switched on again.
  AlignLeftRadioButton->setEnabled(Options.DisplayUnits);
  AlignRightRadioButton->setEnabled(Options.DisplayUnits);
  ShowFont();
  ApplyButton->setEnabled(false);
  OKButton->setDefault(true);

  connect(DefaultTitlesCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    Options.DefaultTitles = on;
    Changed();
  });
  connect(DisplayUnitsCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    Options.DisplayUnits = on;
    AlignLeftRadioButton->setEnabled(on);
    AlignRightRadioButton->setEnabled(on);
    Changed();
  });
  // Changing sides makes both radio buttons emit toggled, one with false and one with true. Only
  // the button being switched on stores its number, so the result does not depend on which signal
  // comes first.
  connect(AlignLeftRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Options.AlignUnits = 1;
    Changed();
  });
  connect(AlignRightRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Options.AlignUnits = 2;
    Changed();
  });
  // This choice has no copy in Options; ApplyFontToGauges reads the box itself.
  connect(ApplyFontCheckBox, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(FontButton, &QPushButton::clicked, this, [this] { FontClick(); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Meant to be asked while ApplyTemplateOptions runs, since the form is passed there whole. The box
// starts unticked, and applying does not clear it.
bool TTemplateOptionsForm::ApplyFontToGauges() const { return ApplyFontCheckBox->isChecked(); }

// Edits are not compared with the applied values, so switching a box on and off again still leaves
// Apply enabled.
void TTemplateOptionsForm::Changed() { ApplyButton->setEnabled(true); }

void TTemplateOptionsForm::ShowFont() {
  QFont sample = Font.ToQFont();
  // The sample shows the face and style at the edit's own size, so a 40 point gauge font does not
  // swell the dialog; the real size stands in SizeEdit. QFont reports -1 points when its size is
  // set in pixels, and 9 is used then.
  sample.setPointSize(SampleEdit->font().pointSize() > 0 ? SampleEdit->font().pointSize() : 9);
  SampleEdit->setFont(sample);
  SizeEdit->setText(QString::number(Font.Size));
  QPalette p = ColorSwatch->palette();
  p.setColor(QPalette::Window, ToQColor(Font.Color));
  ColorSwatch->setPalette(p);
}

// Stores the font before showing it, because ShowFont reads Font. Apply is enabled even when the
// same font is chosen again.
void TTemplateOptionsForm::SetChosenFont(const gaugeedit::TGaugeFont& font) {
  Font = font;
  ShowFont();
  Changed();
}

void TTemplateOptionsForm::FontClick() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, Font.ToQFont(), this);
  if (!ok) return;
  // Starts from the present font because a QFont carries no colour; the copy keeps Font.Color
  // while the name, size and style are replaced.
  gaugeedit::TGaugeFont f = Font;
  f.Name = chosen.family().toStdString();
  // A font sized in pixels has no point size, so the old size is kept for it.
  f.Size = chosen.pointSize() > 0 ? chosen.pointSize() : Font.Size;
  f.Bold = chosen.bold();
  f.Italic = chosen.italic();
  f.Underline = chosen.underline();
  f.StrikeOut = chosen.strikeOut();
  SetChosenFont(f);
}

void TTemplateOptionsForm::ColorClick() {
  const QColor c = QColorDialog::getColor(ToQColor(Font.Color), this);
  // Cancelling the colour chooser returns an invalid colour, which leaves Font and the Apply state
  // untouched.
  if (!c.isValid()) return;
  gaugeedit::TGaugeFont f = Font;
  f.Color = FromQColor(c);
  SetChosenFont(f);
}

// Acts on the release of any mouse button over the swatch. The event is still passed to the base
// class, so it is not swallowed here.
bool TTemplateOptionsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ColorSwatch && event->type() == QEvent::MouseButtonRelease) ColorClick();
  return QDialog::eventFilter(watched, event);
}

void TTemplateOptionsForm::ApplyClick() {
  // A disabled button sends no clicks, so this test serves OKClick and direct callers: with
  // nothing waiting, the owner is not called a second time.
  if (!ApplyButton->isEnabled()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  apply_.ApplyTemplateOptions(*this);
  QApplication::restoreOverrideCursor();
  // Comes after the owner has taken the settings; the next edit enables the button again.
  ApplyButton->setEnabled(false);
}

// Closes with the accepted result whether or not there was anything to apply.
void TTemplateOptionsForm::OKClick() {
  ApplyClick();
  accept();
}

}  // namespace talmik7::gaugepanel
