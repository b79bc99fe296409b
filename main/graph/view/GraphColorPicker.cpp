/*
 * Lets the operator choose a left and a right colour in a modal dialog, from a table of slots,
 * from shades of the other side's colour or from a full colour chooser. Execute copies the table
 * and colours into the dialog, and FormShow fills the buttons from them as it appears. Each later
 * choice ends in SetLeftColor or SetRightColor, which store the colour, renew the shades offered
 * for the other side and enable only the usable ones. Execute then reads both colours back.
 */
#include "graph/view/GraphColorPicker.h"

#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "Resource.h"
#include "UserPrompt.h"
#include "graph/model/GraphValues.h"
#include "graph/view/PanelButton.h"

namespace talmik7 {

namespace {

// The slot buttons: 17 pixels square, 24 apart, in two columns.
constexpr int kSlotSize = 17, kSlotPitch = 24, kSlotTop = 8;
constexpr int kColumnX[2] = {8, 32};
// The big colour buttons and their shade buttons.
constexpr int kPanelLeft = 64, kPanelWidth = 97, kBigHeight = 73, kShadeHeight = 33;

// TColor keeps red in the lowest byte and blue in the third, so Rgb(255, 128, 0) gives 0x0080FF.
TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

}  // namespace

TColor LighterColor(TColor c) {
  const QColor q = ToQColor(c);
  return Rgb((q.red() + 255) / 2, (q.green() + 255) / 2, (q.blue() + 255) / 2);
}

TColor DarkerColor(TColor c) {
  const QColor q = ToQColor(c);
  // The reverse of LighterColor but for rounding: 200 goes to 145, and 127 or less is held at 0.
  const TColor d =
      Rgb(std::max(2 * q.red() - 255, 0), std::max(2 * q.green() - 255, 0), std::max(2 * q.blue() - 255, 0));
  // Pure red (255, 0, 0) would map to itself and (100, 100, 100) to black; halving gives (127, 0,
  // 0) and (50, 50, 50) instead.
  if (d == 0 || d == c) return Rgb(q.red() / 2, q.green() / 2, q.blue() / 2);
  return d;
}

TGraphColorDialog::TGraphColorDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("GraphColorDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  const int slotsBottom = kSlotTop + kSlotPitch * kColorSlots;
  setFixedSize(kPanelLeft + 2 * kPanelWidth + 24, slotsBottom + 64);
  for (int i = 0; i < kColorSlots; ++i)
    for (int c = 0; c < 2; ++c) {
      auto* b = new TPanelButton(this);
      b->setGeometry(kColumnX[c], kSlotTop + kSlotPitch * i, kSlotSize, kSlotSize);
      b->setToolTip(QStringLiteral("Left-click to set left color, Right-click for right color"));
      b->SetBevelOuter(bvRaised);
      // The mouse button, not the column, decides which side gets the colour. i and c are captured
      // by value because the loop variables are gone by the time of a click.
      b->OnClick = [this, i, c](QObject*) { SlotClick(i, c, false); };
      b->OnRightClick = [this, i, c](QObject*) { SlotClick(i, c, true); };
      FSlotButtons[I(c)][I(i)] = b;
      FSlotFree[I(c)][I(i)] = true;
    }
  const auto panel = [this](const char* name, const QString& caption, int x, int y, int h) {
    auto* b = new TPanelButton(this);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->SetBevelOuter(bvRaised);
    b->setGeometry(x, y, kPanelWidth, h);
    return b;
  };
  const int right = kPanelLeft + kPanelWidth + 8;
  Left = panel("Left", QStringLiteral("Left >>"), kPanelLeft, kSlotTop, kBigHeight);
  Right = panel("Right", QStringLiteral("Right >>"), right, kSlotTop, kBigHeight);
  for (TPanelButton* b : {Left, Right}) {
    QFont f = b->GetFont();
    f.setPixelSize(16);
    b->SetFont(f);
    b->setToolTip(QStringLiteral("Click to manually select colors"));
  }
  const int shadeTop = kSlotTop + kBigHeight + 8;
  // The names give the side a button sets, not where its shade comes from: LLeft shows a lighter
  // shade of the right colour and makes it the left one.
  LLeft = panel("LLeft", QStringLiteral("Lighter Left"), kPanelLeft, shadeTop, kShadeHeight);
  DLeft = panel("DLeft", QStringLiteral("Darker Left"), kPanelLeft, shadeTop + kShadeHeight + 8, kShadeHeight);
  LRight = panel("LRight", QStringLiteral("Lighter Right"), right, shadeTop, kShadeHeight);
  DRight = panel("DRight", QStringLiteral("Darker Right"), right, shadeTop + kShadeHeight + 8, kShadeHeight);
  Left->OnClick = [this](QObject*) { LeftClick(); };
  Right->OnClick = [this](QObject*) { RightClick(); };
  for (TPanelButton* b : {LLeft, DLeft}) b->OnClick = [this, b](QObject*) { SetLeftColor(b->Color()); };
  for (TPanelButton* b : {LRight, DRight}) b->OnClick = [this, b](QObject*) { SetRightColor(b->Color()); };

  Reset = new QPushButton(QStringLiteral("Reset"), this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  OKBtn->setDefault(true);
  Reset->setGeometry(kPanelLeft, slotsBottom - 60, kPanelWidth, 25);
  OKBtn->setGeometry(kPanelLeft, slotsBottom - 28, kPanelWidth, 25);
  CancelBtn->setGeometry(right, slotsBottom - 28, kPanelWidth, 25);
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::Panel);
  StatusBar1->setFrameShadow(QFrame::Sunken);
  StatusBar1->setGeometry(0, height() - 22, width(), 22);
  connect(Reset, &QPushButton::clicked, this, &TGraphColorDialog::ResetClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TGraphColorDialog::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

// Needs the slot table, the flags and both colours already in place, which is why Execute fills
// them before exec.
void TGraphColorDialog::FormShow() {
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kColorSlots; ++i) {
      TPanelButton* b = FSlotButtons[I(c)][I(i)];
      b->setEnabled(FSlotFree[I(c)][I(i)]);
      b->SetColor(FSlotColors[I(c)][I(i)]);
    }
  FOriginalLeft = FLeftColor;
  FOriginalRight = FRightColor;
  // The stored values do not change here; the calls colour the big buttons and the shades. The
  // second call checks all four shades again, once both big buttons hold their new colours.
  SetLeftColor(FLeftColor);
  SetRightColor(FRightColor);
}

bool TGraphColorDialog::InUse(TColor c) const {
  for (int col = 0; col < 2; ++col)
    for (int i = 0; i < kColorSlots; ++i)
      if (!FSlotFree[I(col)][I(i)] && FSlotColors[I(col)][I(i)] == c) return true;
  return false;
}

// A shade is offered only if it differs from both chosen colours and from those of taken slots.
// With white as the left colour, LRight is white too and gets disabled, while DRight shows (127,
// 127, 127).
void TGraphColorDialog::CheckShade(TPanelButton* b) {
  const TColor c = b->Color();
  const bool enabled = !(c == Right->Color() || c == Left->Color() || InUse(c));
  if (b->isEnabled() != enabled) b->setEnabled(enabled);
}

// Takes c unchecked; SlotClick and ChooseManually turn away clashes beforehand. Left must be set
// before CheckShade, which compares with it, and all four shades are checked because a new left
// colour can clash with either pair.
void TGraphColorDialog::SetLeftColor(TColor c) {
  Left->SetColor(c);
  FLeftColor = c;
  // The left colour's shades are offered as right colours.
  LRight->SetColor(LighterColor(c));
  DRight->SetColor(DarkerColor(c));
  for (TPanelButton* b : {LRight, DRight, LLeft, DLeft}) CheckShade(b);
  update();
}

void TGraphColorDialog::SetRightColor(TColor c) {
  Right->SetColor(c);
  FRightColor = c;
  LLeft->SetColor(LighterColor(c));
  DLeft->SetColor(DarkerColor(c));
  for (TPanelButton* b : {LRight, DRight, LLeft, DLeft}) CheckShade(b);
  update();
}

// No InUse test is needed: FormShow disables the buttons of taken slots, and Qt sends no mouse
// events to disabled widgets.
void TGraphColorDialog::SlotClick(int slot, int column, bool right) {
  const TColor c = FSlotColors[I(column)][I(slot)];
  if (!right) {
    if (c == Right->Color())
      StatusBar1->setText(QStringLiteral("Color already selected as Right"));
    else
      SetLeftColor(c);
  } else {
    if (c == Left->Color())
      StatusBar1->setText(QStringLiteral("Color already selected as Left"));
    else
      SetRightColor(c);
  }
}

void TGraphColorDialog::ChooseManually(bool right) {
  QColorDialog dialog(ToQColor(right ? FRightColor : FLeftColor), this);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const TColor c = FromQColor(dialog.selectedColor());
  if (InUse(c) || c == (right ? FLeftColor : FRightColor)) {
    platform::MessageBox(StrId(1937, "Color already in use"), StrId(1938, "Invalid Color"), platform::MB_OK);
    return;
  }
  right ? SetRightColor(c) : SetLeftColor(c);
}

void TGraphColorDialog::LeftClick() { ChooseManually(false); }
void TGraphColorDialog::RightClick() { ChooseManually(true); }

// Goes back to the colours held when the dialog was last shown, and leaves it open.
void TGraphColorDialog::ResetClick() {
  SetLeftColor(FOriginalLeft);
  SetRightColor(FOriginalRight);
}

bool TGraphColorPicker::Execute(QWidget* owner) {
  try {
    TGraphColorDialog dialog(owner);
    dialog.FSlotColors = FSlotColors;
    dialog.FSlotFree = FSlotFree;
    dialog.FLeftColor = LeftColor;
    dialog.FRightColor = RightColor;
    dialog.setWindowTitle(Caption);
    const int result = dialog.exec();
    LeftColor = dialog.FLeftColor;
    RightColor = dialog.FRightColor;
    return result == QDialog::Accepted;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talmik7
