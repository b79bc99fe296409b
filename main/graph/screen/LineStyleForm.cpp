/*
 * Lets the operator choose a colour and line style for the left and right axis of each slot, with
 * a preview. The owner sets SlotCount, SlotNames and LineCount, calls FillLists, then writes the
 * real pens and Colors and calls UpdateExamples before running the form. LeftPens and RightPens
 * are the working state: the colour, style and reset handlers change them, and UpdateExamples
 * redraws swatches and waves from them. The form does not write to the graph itself; Apply calls
 * the TLineStyleApply it was given, while OK and Cancel leave their result in Accepted.
 */
#include "graph/screen/LineStyleForm.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <cmath>

#include "Resource.h"
#include "graph/model/GraphValues.h"
#include "graph/view/RVGraph.h"
#include "vcl/Fonts.h"
#include "vcl/LanguageText.h"
#include "vcl/StringText.h"

namespace talmik7 {

namespace {

// The swatch strip: 16-pixel swatches 26 pixels apart, 10 pixels of margin.
constexpr int kSwatch = 16, kSwatchPitch = 26, kStripMargin = 10, kStripHeight = 36;
// The wave of the example pictures: 138 points from x 16.
constexpr int kWavePoints = 138, kWaveLeft = 16;

// The style number is an index into the table, so 2 gives a dotted line and 5 no line. A number
// outside 0 to 5 falls back to solid.
Qt::PenStyle QtStyle(int style) {
  static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                        Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  return style >= 0 && style < 6 ? styles[style] : Qt::SolidLine;
}

}  // namespace

TLineStyleForm::TLineStyleForm(QWidget* owner, TLineStyleApply& apply) : QDialog(owner), apply_(apply) {
  setObjectName(QStringLiteral("LineStyleForm"));
  setFixedSize(425, 440);
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  const auto button = [](QWidget* parent, const char* name, QRect r) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(r);
    return b;
  };
  OKBtn = button(this, "OKBtn", {133, 376, 82, 28});
  CancelBtn = button(this, "CancelBtn", {231, 376, 82, 28});
  ApplyBtn = button(this, "ApplyBtn", {329, 376, 88, 28});
  ApplyBtn->setEnabled(false);
  ResetAllBtn = button(this, "ResetAllBtn", {10, 376, 115, 28});  // room for the longer languages
  RunInfoGroup = new QGroupBox(this);
  RunInfoGroup->setGeometry(10, 10, 400, 101);
  RunNameLbl = new QLabel(RunInfoGroup);
  RunNameLbl->move(11, 30);
  RunCombo = new QComboBox(RunInfoGroup);
  RunCombo->setObjectName("RunCombo");
  RunCombo->setGeometry(80, 26, 311, 24);
  GraphedLeftLbl = new QLabel(RunInfoGroup);
  GraphedLeftLbl->move(11, 90);
  GraphedRightLbl = new QLabel(RunInfoGroup);
  GraphedRightLbl->move(11, 110);
  GraphedLeftCombo = new QComboBox(RunInfoGroup);
  GraphedLeftCombo->setGeometry(150, 90, 241, 21);
  GraphedRightCombo = new QComboBox(RunInfoGroup);
  GraphedRightCombo->setGeometry(150, 110, 241, 21);
  // These four stay hidden, yet the two combos still count: PenIndex reads from their current
  // entry which pen of a side is meant.
  for (QWidget* w :
       std::initializer_list<QWidget*>{GraphedLeftLbl, GraphedRightLbl, GraphedLeftCombo, GraphedRightCombo})
    w->hide();
  StyleSelectionGroup = new QGroupBox(this);
  StyleSelectionGroup->setGeometry(10, 120, 401, 241);
  LeftPicLbl = new QLabel(StyleSelectionGroup);
  LeftPicLbl->move(8, 28);
  RightPicLbl = new QLabel(StyleSelectionGroup);
  RightPicLbl->move(218, 28);
  LeftExampleImage = new QLabel(StyleSelectionGroup);
  LeftExampleImage->setGeometry(8, 60, kExampleWidth, kExampleHeight);
  RightExampleImage = new QLabel(StyleSelectionGroup);
  RightExampleImage->setGeometry(217, 60, kExampleWidth, kExampleHeight);
  LeftColorBtn = button(StyleSelectionGroup, "LeftColorBtn", {7, 203, 82, 28});
  LeftStyleBtn = button(StyleSelectionGroup, "LeftStyleBtn", {97, 203, 82, 28});
  RightColorBtn = button(StyleSelectionGroup, "RightColorBtn", {217, 203, 82, 28});
  RightStyleBtn = button(StyleSelectionGroup, "RightStyleBtn", {307, 203, 82, 28});
  LineColorDialog = new QColorDialog(this);
  LineColorDialog->setOption(QColorDialog::DontUseNativeDialog);
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, ApplyBtn);
  setTabOrder(ApplyBtn, RunCombo);
  setTabOrder(RunCombo, LeftColorBtn);
  setTabOrder(LeftColorBtn, LeftStyleBtn);
  setTabOrder(LeftStyleBtn, RightColorBtn);
  setTabOrder(RightColorBtn, RightStyleBtn);
  setTabOrder(RightStyleBtn, ResetAllBtn);

  connect(OKBtn, &QPushButton::clicked, this, &TLineStyleForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TLineStyleForm::CancelBtnClick);
  connect(ApplyBtn, &QPushButton::clicked, this, &TLineStyleForm::ApplyBtnClick);
  connect(ResetAllBtn, &QPushButton::clicked, this, &TLineStyleForm::ResetAllBtnClick);
  connect(LeftColorBtn, &QPushButton::clicked, this, [this] { ColorBtnClick(0); });
  connect(RightColorBtn, &QPushButton::clicked, this, [this] { ColorBtnClick(1); });
  connect(LeftStyleBtn, &QPushButton::clicked, this, [this] { StyleBtnClick(0); });
  connect(RightStyleBtn, &QPushButton::clicked, this, [this] { StyleBtnClick(1); });
  // Before FillLists there is neither a strip nor a pen, and UpdateExamples then draws nothing.
  for (QComboBox* c : {RunCombo, GraphedLeftCombo, GraphedRightCombo})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateExamples(); });
  BuildStyleMenu();
  LocalizeCaptions();
}

void TLineStyleForm::LocalizeCaptions() {
  setWindowTitle(S(1230, "Line Style Picker"));
  OKBtn->setToolTip(S(1231, "Save Changes And Close Dialog"));
  OKBtn->setText(S(1232, "OK"));
  CancelBtn->setToolTip(S(1233, "Cancel All Changes"));
  CancelBtn->setText(S(1234, "Cancel"));
  ApplyBtn->setToolTip(S(1235, "Apply Changes To Graph"));
  ApplyBtn->setText(S(1236, "Apply"));
  RunInfoGroup->setTitle(S(1237, "Run Information"));
  RunNameLbl->setText(Labelled(S(1238, "Run")));
  GraphedLeftLbl->setText(Labelled(S(1239, "Graphed Left Axes")).trimmed());
  GraphedRightLbl->setText(Labelled(S(1240, "Graphed Right Channels")));
  RunCombo->setToolTip(S(1241, "Select Run From List"));
  StyleSelectionGroup->setTitle(S(1242, "Color / Style Selection"));
  LeftPicLbl->setText(S(1243, "Left Axis"));
  RightPicLbl->setText(S(1244, "Right Axis"));
  LeftColorBtn->setToolTip(S(1245, "Select Color For Left Axis"));
  LeftColorBtn->setText(S(1246, "Color"));
  LeftStyleBtn->setToolTip(S(1247, "Select Style For Left Axis"));
  LeftStyleBtn->setText(S(1248, "Style"));
  RightColorBtn->setToolTip(S(1249, "Select Color For Right Axis"));
  RightColorBtn->setText(S(1250, "Color"));
  RightStyleBtn->setToolTip(S(1251, "Select Style For Left Axis"));
  RightStyleBtn->setText(S(1252, "Style"));
  ResetAllBtn->setToolTip(S(1253, "Reset All Styles And Colors To Default Values"));
  ResetAllBtn->setText(S(1254, "Reset All"));
  // A label outside a layout keeps its size when its text changes, so each is fitted to the new
  // caption.
  for (QLabel* l : {RunNameLbl, GraphedLeftLbl, GraphedRightLbl, LeftPicLbl, RightPicLbl}) l->adjustSize();
}

// One menu serves both axes. Each item captures its own k, but styleSide_ is read only when an
// item is chosen, so it follows the button that opened the menu.
void TLineStyleForm::BuildStyleMenu() {
  delete StyleMenu;
  StyleMenu = new QMenu(this);
  StyleMenu->setObjectName("StyleMenu");
  static const char* const names[kStyles] = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};
  for (int k = 0; k < kStyles; ++k) {
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(ToQColor(clMenu));
    {
      // The inner block ends the painter before the image is turned into a pixmap.
      QPainter p(&icon);
      p.setPen(QPen(Qt::black, 1, QtStyle(k)));
      p.drawLine(0, 0, 16, 16);
    }
    // The text ids follow the menu order from 1255, so Dot, with k = 2, takes 1257.
    QAction* item = StyleMenu->addAction(QIcon(QPixmap::fromImage(icon)), S(1255 + k, names[k]));
    connect(item, &QAction::triggered, this, [this, k] { StyleItemClick(k, styleSide_); });
  }
}

// Pens come before the strip because DrawSwatchStrip reads the first pen of each slot. Each call
// puts the pens back to solid black, so the caller has to fill them again afterwards.
void TLineStyleForm::FillLists() {
  FillCombos();
  CreatePens();
  delete SwatchStrip;
  SwatchStrip = new QLabel(RunInfoGroup);
  SwatchStrip->setObjectName("SwatchStrip");
  // A child made while its parent is already visible stays hidden until shown, which matters when
  // the lists are filled again on an open form.
  SwatchStrip->show();
  DrawSwatchStrip();
}

void TLineStyleForm::FillCombos() {
  const auto fill = [](QComboBox* c, const QStringList& names, const QString& all) {
    // Without the blocker, clearing and refilling would emit index changes and run UpdateExamples
    // while combos and pens do not match.
    const QSignalBlocker quiet(c);
    c->clear();
    c->addItems(names);
    c->addItem(all);
    c->setCurrentIndex(c->count() - 1);
  };
  fill(GraphedLeftCombo, LeftNames, S(1260, "All Left Channels"));
  fill(GraphedRightCombo, RightNames, S(1261, "All Right Channels"));
  const QSignalBlocker quiet(RunCombo);
  RunCombo->clear();
  for (int i = 0; i < SlotCount; ++i)
    RunCombo->addItem(Labelled(S(1262, "Run") + " " + QString::number(i + 1)) +
                      (i < SlotNames.size() ? SlotNames[i] : QString()));
  // Lands at index SlotCount, the value that SelectedSlot and the click handlers take as all
  // slots.
  RunCombo->addItem(S(1264, "All Axes"));
  RunCombo->setCurrentIndex(0);
}

void TLineStyleForm::CreatePens() {
  // A LineCount of 2 gives one pen per side and 6 gives three; 0 or 1 still gives one, so each row
  // has a first pen.
  const int perSide = std::max(1, LineCount / 2);
  // The row past the last slot belongs to All Axes and holds the choice made for all slots
  // together.
  LeftPens.assign(I(SlotCount + 1), std::vector<TPen>(I(perSide), TPen{clBlack, TPen::psSolid, 1, TPen::pmCopy}));
  RightPens = LeftPens;
}

// A combo without a current entry reports -1, which is treated like All Axes.
int TLineStyleForm::SelectedSlot() const {
  const int s = RunCombo->currentIndex();
  return s < 0 ? SlotCount : s;
}

// Needs the pens made by CreatePens, since it takes the first row to learn how many pens a side
// has.
int TLineStyleForm::PenIndex(int side) const {
  // The "All ... Channels" entry stands for the one pen a side holds.
  const QComboBox* c = side == 0 ? GraphedLeftCombo : GraphedRightCombo;
  const auto& row = (side == 0 ? LeftPens : RightPens).front();
  return std::clamp(c->currentIndex(), 0, static_cast<int>(row.size()) - 1);
}

// Returns a reference into the working pens, so callers edit them in place. With All Axes chosen
// it is the pen of the extra row, not of a slot.
TPen& TLineStyleForm::SelectedPen(int side) {
  auto& pens = side == 0 ? LeftPens : RightPens;
  return pens[I(std::clamp(SelectedSlot(), 0, SlotCount))][I(PenIndex(side))];
}

QImage TLineStyleForm::DrawSwatch(const std::array<TColor, 6>& c) {
  QImage img(kSwatch, kSwatch, QImage::Format_RGB32);
  QPainter p(&img);
  // Three bands of 5, 5 and 6 pixels in two columns of 8 cover the whole 16 by 16 image, which is
  // why it needs no fill first. Even entries of c go left, odd ones right.
  const int rows[4] = {0, 5, 10, 16};
  for (int r = 0; r < 3; ++r) {
    p.fillRect(QRect(0, rows[r], 8, rows[r + 1] - rows[r]), ToQColor(c[I(2 * r)]));
    p.fillRect(QRect(8, rows[r], 8, rows[r + 1] - rows[r]), ToQColor(c[I(2 * r + 1)]));
  }
  p.setPen(Qt::black);
  p.drawRect(0, 0, kSwatch - 1, kSwatch - 1);
  return img;
}

void TLineStyleForm::DrawSwatchStrip() {
  if (!SwatchStrip) return;
  // With 12 slots the strip is 12 * 26 + 10 = 322 pixels wide, and in the 400 pixel group it
  // starts at x 39.
  const int w = SlotCount * kSwatchPitch + kStripMargin;
  SwatchStrip->setGeometry((RunInfoGroup->width() - w) / 2, RunCombo->y() + RunCombo->height() + 10, w, kStripHeight);
  SwatchStripImage = QImage(std::max(1, w), kStripHeight, QImage::Format_RGB32);
  SwatchStripImage.fill(ToQColor(clBtnFace));
  QPainter p(&SwatchStripImage);
  for (int i = 0; i < SlotCount; ++i) {
    const TColor l = LeftPens[I(i)][0].Color, r = RightPens[I(i)][0].Color;
    p.drawImage(kSwatchPitch * i + kStripMargin, kStripMargin, DrawSwatch({l, r, l, r, l, r}));
  }
  const int s = SelectedSlot();
  // The frame stands around the swatch without touching its neighbour: slot 0 has its swatch at x
  // 10 to 25 and its frame from 6 to 30, and the frame of slot 1 starts at 32.
  const auto frame = [&](int i) {
    TRVGraph::DrawBevel(p, QRect(QPoint(kSwatchPitch * i + 6, 6), QPoint(kSwatchPitch * i + 30, 29)));
  };
  // A single slot gets one frame; All Axes frames every swatch.
  if (s >= 0 && s < SlotCount)
    frame(s);
  else
    for (int i = 0; i < SlotCount; ++i) frame(i);
  // Painting has to end before the image is copied into the label's pixmap.
  p.end();
  SwatchStrip->setPixmap(QPixmap::fromImage(SwatchStripImage));
}

QImage TLineStyleForm::DrawExample(const TPen& pen) {
  const int W = kExampleWidth, H = kExampleHeight;
  QImage img(W, H, QImage::Format_RGB32);
  QPainter p(&img);
  TRVGraph::DrawHorzGrad(p, QRect(0, 0, W, H), clWindow, clBtnFace);
  TRVGraph::DrawBevel(p, QRect(0, 0, W, H));
  p.setPen(ToQColor(clBtnShadow));
  p.setBrush(ToQColor(clBtnShadow));
  // The shadow has the size of the white panel and lies 3 pixels right and down, so only its right
  // and lower edges stay visible once the panel is drawn.
  p.drawRoundedRect(QRect(QPoint(13, 13), QPoint(W - 8, H - 8)), 1.5, 1.5);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRect(QPoint(10, 10), QPoint(W - 11, H - 11)), 1.5, 1.5);
  // The preview shows colour and style only; its line is one pixel wide whatever the pen's Width.
  p.setPen(QPen(ToQColor(static_cast<TColor>(pen.Color)), 1, QtStyle(pen.Style)));
  QPolygon wave;
  // Each point is the difference of two truncated waves of height 20, so it stays within 40 pixels
  // of the middle. At i = 0 that is -5 - (-19) = 14, and the line starts at x 16, 14 pixels below
  // the middle.
  for (int i = 0; i < kWavePoints; ++i)
    wave << QPoint(kWaveLeft + i, static_cast<int>(std::trunc(20 * std::sin(i / 7.0 + 16))) -
                                      static_cast<int>(std::trunc(20 * std::cos(0.1 * i + 16))) + H / 2);
  p.drawPolyline(wave);
  return img;
}

void TLineStyleForm::UpdateExamples() {
  DrawSwatchStrip();
  if (LeftPens.empty()) return;
  const int s = SelectedSlot();
  // With All Axes chosen the examples show the pens of the first slot.
  const int row = s >= 0 && s < SlotCount ? s : 0;
  LeftExampleImage->setPixmap(QPixmap::fromImage(DrawExample(LeftPens[I(row)][I(PenIndex(0))])));
  RightExampleImage->setPixmap(QPixmap::fromImage(DrawExample(RightPens[I(row)][I(PenIndex(1))])));
}

void TLineStyleForm::ColorBtnClick(int side) {
  if (LeftPens.empty()) return;
  // The custom colours show the slots' colours as the form found them.
  for (int i = 0; i < SlotCount && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, ToQColor(Colors[I((side == 0 ? 0 : 12) + i)]));
  // For All Axes this is the extra row's colour, black until a colour has been chosen for all.
  LineColorDialog->setCurrentColor(ToQColor(static_cast<TColor>(SelectedPen(side).Color)));
  if (LineColorDialog->exec() != QDialog::Accepted) return;
  const auto chosen = static_cast<std::uint32_t>(FromQColor(LineColorDialog->selectedColor()));
  auto& pens = side == 0 ? LeftPens : RightPens;
  // All Axes writes each row, the extra one included, so the colour dialog opens on that colour
  // next time.
  if (SelectedSlot() >= SlotCount) {
    for (auto& row : pens)
      for (TPen& pen : row)
        if (pen.Color != chosen) {
          pen.Color = chosen;
          ApplyBtn->setEnabled(true);
        }
  } else if (SelectedPen(side).Color != chosen) {
    SelectedPen(side).Color = chosen;
    ApplyBtn->setEnabled(true);
  }
  UpdateExamples();
}

void TLineStyleForm::StyleBtnClick(int side) {
  // popup() returns at once and the item is chosen later, so the side has to be remembered here.
  styleSide_ = side;
  StyleMenu->popup(QCursor::pos());
}

void TLineStyleForm::StyleItemClick(int style, int side) {
  if (LeftPens.empty()) return;
  TPen& pen = SelectedPen(side);
  if (pen.Style != style) {
    pen.Style = style;
    ApplyBtn->setEnabled(true);
  }
  // For All Axes the style went into the extra row above; from there it is copied to the same pen
  // of every slot.
  if (SelectedSlot() >= SlotCount) {
    auto& pens = side == 0 ? LeftPens : RightPens;
    const int j = PenIndex(side);
    for (int r = 0; r < SlotCount; ++r) pens[I(r)][I(j)].Style = pens[I(SlotCount)][I(j)].Style;
  }
  UpdateExamples();
}

// Resets every slot, whatever the combo shows: slot 3 takes Colors[27] on the left and Colors[39]
// on the right, both solid. Only the working pens change; the graph follows with Apply or OK.
void TLineStyleForm::ResetAllBtnClick() {
  for (int i = 0; i < SlotCount && !LeftPens.empty(); ++i) {
    LeftPens[I(i)][0].Color = Colors[I(24 + i)];
    RightPens[I(i)][0].Color = Colors[I(36 + i)];
    LeftPens[I(i)][0].Style = RightPens[I(i)][0].Style = TPen::psSolid;
  }
  ApplyBtn->setEnabled(true);
  UpdateExamples();
}

// Applies nothing itself: the caller reads Accepted after exec() returns and applies the pens
// then.
void TLineStyleForm::OKBtnClick() {
  Accepted = true;
  accept();
}

// Choices already sent with Apply are not undone here; putting the old looks back is left to the
// caller.
void TLineStyleForm::CancelBtnClick() {
  Accepted = false;
  reject();
}

// The button stays enabled when the call returns false, so the operator can try again.
void TLineStyleForm::ApplyBtnClick() {
  if (apply_.ApplyLineStyles()) ApplyBtn->setEnabled(false);
}

}  // namespace talmik7
