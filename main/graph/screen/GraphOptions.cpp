/*
 * Shows the run graph's options on four tab pages and hands the edited values to the graph page
 * through apply_. Values is the shared state: LoadControls copies it into the controls,
 * CollectSettings checks the typed numbers and copies the controls back, and OK, Apply and Restore
 * then call ApplyGraphOptions. Chosen fonts go into Values at once, chosen channels wait in
 * AxisTags until collected. Values.GraphCount is a count of 1 to 3 while the dialog is being
 * edited but a combo index of 0 to 2 during the apply call, so each handler turns it back
 * afterwards.
 */
#include "graph/screen/GraphOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "Resource.h"
#include "UserPrompt.h"
#include "graph/model/GraphValues.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"
#include "vcl/StringText.h"

namespace talmik7 {

namespace {

QString ChannelName(ChannelId id) { return QString::fromUtf8(GetChannelString(id, 1)); }

// The air/fuel reference line's accepted values, the range its message names.
constexpr float kMinAFR = 10.0f, kMaxAFR = 18.0f;

// The channel menu: caption, channel id, offered on the X axis, offered on a Y axis.
struct TChannelItem {
  int Id;
  const char* English;
  ChannelId Channel;
  bool ForX, ForY;
};
// Row order is the menu order, and AxisSelection pairs the rows with ChannelItems by index. NONE
// is not offered for X, so the menu can empty a Y axis but never the X axis; TIME stands on X
// alone.
constexpr std::array<TChannelItem, TGraphOptions::kChannelItems> kChannelTable = {{
    {329, "NONE", ChannelType::None, false, true},
    {328, "TIME", ChannelType::Time, true, false},
    {330, "SPEED", ChannelType::Speed, true, true},
    {331, "RPM", ChannelType::RPM, true, true},
    {332, "AIR/FUEL", ChannelType::AirFuel, false, true},
    {333, "GEAR RATIO", ChannelType::Gear, false, true},
    {335, "POWER", ChannelType::Power, false, true},
    {336, "TORQUE", ChannelType::Torque, false, true},
}};

// The Customize page's rows: label, sample text (empty: the row's own edit),
// the font in Values.Fonts, and the sizes in points the font chooser offers.
struct TFontRow {
  int LabelId;
  const char* Label;
  int SampleId;  // 0: a fixed sample or the row's own control
  const char* Sample;
  // An index into Values.Fonts, which is not the row number: row 4, the axis buttons, uses font 5
  // and row 5, the cursor, uses font 4.
  int Font;
  int MinPt, MaxPt;
  const char* Name;
};
// BuildCustomizePage treats rows 1, 2 and the last by position, giving them live controls, so
// moving a row here means changing the tests there.
constexpr std::array<TFontRow, TGraphOptions::kFontRows> kFontRowTable = {{
    {456, "Main Title:", 0, "QUENDAL RESEARCH", 0, 10, 24, "MainTitleFontBtn"},
    {371, "Top Title: ", 0, nullptr, 1, 8, 24, "TopTitleFontBtn"},
    {372, "Bottom Title: ", 0, nullptr, 2, 8, 24, "BottomTitleFontBtn"},
    {459, "Axis Labels:", 462, "125.00", 3, 8, 16, "AxisLabelFontBtn"},
    {458, "Axis Buttons:", 461, "Axis Button Text", 5, 8, 24, "AxisBtnFontBtn"},
    {457, "Vertical Cursor:", 463, "Dynorun_001.drf", 4, 8, 20, "CursorFontBtn"},
    {373, "Graph Label: ", 0, nullptr, 6, 8, 20, "GraphLabelFontBtn"},
}};

// The manual-scale edits' captions, in pair order.
constexpr std::array<std::pair<int, const char*>, 2 * TGraphOptions::kAxes> kScaleLabels = {{
    {392, "X1 Min"},
    {391, "X1 Max"},
    {388, "Y1 Min"},
    {387, "Y1 Max"},
    {385, "Y2 Min"},
    {386, "Y2 Max"},
    {379, "Y3 Min"},
    {389, "Y3 Max"},
    {383, "Y4 Min"},
    {384, "Y4 Max"},
    {390, "Y5 Min"},
    {380, "Y5 Max"},
    {381, "Y6 Min"},
    {382, "Y6 Max"},
}};

// A font's size in points at 96 dots per inch, as the font chooser shows it.
int PointsOf(const QFont& f) {
  // QFont reports a pixel size of -1 when it was set in points, so only a positive one is
  // converted: 14 pixels give 10.5, rounded to 11 points.
  if (f.pixelSize() > 0) return static_cast<int>(std::lround(f.pixelSize() * 72.0 / 96.0));
  return static_cast<int>(std::lround(f.pointSizeF()));
}

// The small picture of one stacked graph beside the scale edits and axis buttons.
QLabel* GraphPicture(QWidget* parent) {
  QImage img(150, 70, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QColor(128, 128, 128));
  p.drawRect(0, 0, img.width() - 1, img.height() - 1);
  p.setPen(QPen(Qt::blue, 2));
  QPolygon curve;
  // Screen y grows downwards, so subtracting lifts the curve: from y 60 at x 6 it rises to about
  // 16 near x 104, then falls back to about 23 at x 142.
  for (int x = 6; x < img.width() - 6; x += 4)
    curve << QPoint(x, 60 - static_cast<int>(45 * std::sin((x - 6) / 150.0 * 2.4)));
  p.drawPolyline(curve);
  p.setPen(QPen(Qt::red, 2));
  curve.clear();
  for (int x = 6; x < img.width() - 6; x += 4) curve << QPoint(x, 20 + static_cast<int>(30 * ((x - 6) / 140.0)));
  p.drawPolyline(curve);
  p.end();
  auto* l = new QLabel(parent);
  l->setPixmap(QPixmap::fromImage(img));
  l->setFixedSize(img.size());
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------
// The font chooser.

TGraphFontPicker::TGraphFontPicker(QWidget* owner) : QDialog(owner) {
  // One picker serves all font rows: Execute refills its controls at each call, so nothing of the
  // last font is carried into the next.
  setObjectName("FontDialog1");
  setWindowTitle(S(460, "Font"));
  auto* form = new QFormLayout(this);
  Family = new QFontComboBox(this);
  Family->setObjectName("FontFamily");
  Size = new QSpinBox(this);
  Size->setObjectName("FontSize");
  Bold = new QCheckBox("Bold", this);
  Italic = new QCheckBox("Italic", this);
  form->addRow(Family);
  form->addRow(Size);
  form->addRow(Bold);
  form->addRow(Italic);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// Runs the picker modally on `font`. Cancel returns false and leaves it untouched; OK replaces
// only the QFont, so the colour beside it is kept.
bool TGraphFontPicker::Execute(TGraphFont& font, int minPt, int maxPt) {
  Family->setCurrentFont(font.Font);
  // The range goes in before the value because QSpinBox clamps to its current range: a 24 set
  // while the last row's 8 to 16 still held would become 16.
  Size->setRange(minPt, maxPt);
  Size->setValue(PointsOf(font.Font));
  Bold->setChecked(font.Font.bold());
  Italic->setChecked(font.Font.italic());
  if (exec() != QDialog::Accepted) return false;
  QFont chosen = MakeFontPt(Family->currentFont().family(), Size->value());
  chosen.setBold(Bold->isChecked());
  chosen.setItalic(Italic->isChecked());
  // The picker has no controls for underline and strikeout, so both are carried over from the old
  // font.
  chosen.setUnderline(font.Font.underline());
  chosen.setStrikeOut(font.Font.strikeOut());
  font.Font = chosen;
  return true;
}

// ---------------------------------------------------------------------------
// Construction.

TGraphOptions::TGraphOptions(QWidget* owner, TGraphOptionsApply& apply) : QDialog(owner), apply_(apply) {
  setObjectName("GraphOptions");
  setWindowTitle(S(40, "Graph Options"));
  QFont formFont = MakeFont("MS Sans Serif", -11, 0);
  LanguageFormFont(formFont, kJapaneseFormFont);
  setFont(formFont);
  Values.AFRBaseline = 13.0f;
  Values.Smoothing = 1;
  Values.LabelType = 0;
  Values.ZoomMode = 0;
  Values.GraphCount = 0;
  Values.Buffer = 0;
  Values.SnapToScale = Values.ShowNegative = Values.ForceScale = Values.AutoScaling = false;
  Values.TreeVisible = Values.ShowAFRBaseline = Values.GraphToolBarVisible = false;

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // The General page must come first, because BuildScalePage connects the autoScaleChk made there.
  // GraphDialogApply does not exist until the pages are built, and changesMade writes to it, so no
  // box connected to changesMade may be toggled while they are built.
  PageControl1->addTab(BuildGeneralPage(), S(337, "General"));
  PageControl1->addTab(BuildCustomizePage(), S(364, "Customize"));
  PageControl1->addTab(BuildScalePage(), S(378, "Manual Scale Values"));
  PageControl1->addTab(BuildAxisPage(), S(394, "Axis Selections"));
  layout->addWidget(PageControl1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  const auto button = [&](const char* name, int id, const char* english) {
    auto* b = new QPushButton(S(id, english), this);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
  };
  GraphDialogOK = button("GraphDialogOK", 1, "OK");
  GraphDialogCancel = button("GraphDialogCancel", 2, "Cancel");
  GraphDialogApply = button("GraphDialogApply", 3, "Apply");
  GraphDialogOK->setDefault(true);
  layout->addLayout(row);
  connect(GraphDialogOK, &QPushButton::clicked, this, [this] { GraphDialogOKClick(); });
  connect(GraphDialogCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(GraphDialogApply, &QPushButton::clicked, this, [this] { GraphDialogApplyClick(); });

  FontDialog1 = new TGraphFontPicker(this);
  BuildChannelMenu();
  GraphDialogApply->setEnabled(false);
  // The form's size, or what its texts need where a language's font is larger.
  setFixedSize(layout->sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

// Builds the page without a parent; addTab takes it over. The small lambdas give each control its
// object name and its link to changesMade. Check boxes use toggled, which also fires when code
// changes them, while the edits and combos use textEdited and activated, which answer the operator
// only.
QWidget* TGraphOptions::BuildGeneralPage() {
  auto* page = new QWidget;
  page->setObjectName("GeneralTab");
  auto* grid = new QGridLayout(page);
  const auto check = [&](QWidget* parent, const char* name, int id, const char* english) {
    auto* c = new QCheckBox(S(id, english), parent);
    c->setObjectName(name);
    connect(c, &QCheckBox::toggled, this, [this] { changesMade(); });
    return c;
  };

  auto* tools = new QGroupBox(S(339, "Graph Tools"), page);
  auto* toolsLayout = new QVBoxLayout(tools);
  vertCursorChk = check(tools, "vertCursorChk", 342, "Display Vertical Cursor");
  displayCrsrTitleChk = check(tools, "displayCrsrTitleChk", 343, "Display Run Name On Vertical Cursor");
  displayCrsrTypeChk = check(tools, "displayCrsrTypeChk", 344, "Display Channel Name On Vertical Cursor");
  magBoxChk = check(tools, "magBoxChk", 340, "Magnifier Box");
  qMoveChk = check(tools, "qMoveChk", 341, "QuickMove Box");
  GraphToolbarVisibleChk = check(tools, "GraphToolbarVisibleChk", 345, "Graph Toolbar Visible");
  TreeViewVisibleCheck = check(tools, "TreeViewVisibleCheck", 346, "Tree View Visible");
  CheckBoxAFRBaseline = check(tools, "CheckBoxAFRBaseline", 317, "Show Air/Fuel Reference Line");
  for (QWidget* w :
       std::initializer_list<QWidget*>{vertCursorChk, displayCrsrTitleChk, displayCrsrTypeChk, magBoxChk, qMoveChk,
                                       GraphToolbarVisibleChk, TreeViewVisibleCheck, CheckBoxAFRBaseline})
    toolsLayout->addWidget(w);
  // The quick-move box is set through its setting only; the box carries it through unchanged.
  qMoveChk->hide();
  qMoveChk->setEnabled(false);
  auto* afrRow = new QHBoxLayout;
  afrRow->addWidget(new QLabel(S(318, "Reference Value") + ":", tools));
  EditAFRBaseline = new QLineEdit(tools);
  EditAFRBaseline->setObjectName("EditAFRBaseline");
  EditAFRBaseline->setFixedWidth(60);
  connect(EditAFRBaseline, &QLineEdit::textEdited, this, [this] { changesMade(); });
  afrRow->addWidget(EditAFRBaseline);
  afrRow->addStretch();
  toolsLayout->addLayout(afrRow);
  // An edit disabled here is also skipped by CollectSettings, which tests isEnabled() before
  // checking its number.
  connect(CheckBoxAFRBaseline, &QCheckBox::toggled, EditAFRBaseline, &QLineEdit::setEnabled);
  graphDialogRestore = new QPushButton(S(338, "Restore Graph Defaults"), page);
  graphDialogRestore->setObjectName("graphDialogRestore");
  connect(graphDialogRestore, &QPushButton::clicked, this, [this] { graphDialogRestoreClick(); });

  auto* view = new QGroupBox(S(351, "View Options"), page);
  auto* viewLayout = new QVBoxLayout(view);
  dispCoordChk = check(view, "dispCoordChk", 356, "Display Coordinates");
  autoScaleChk = check(view, "autoScaleChk", 358, "Automatic Scaling");
  negValuesChk = check(view, "negValuesChk", 362, "Display Negative Values");
  forceScaleChk = check(view, "forceScaleChk", 363, "Force Scaling");
  snapToScaleChk = check(view, "snapToScaleChk", 357, "Snap-To-Scale");
  for (QWidget* w :
       std::initializer_list<QWidget*>{dispCoordChk, autoScaleChk, negValuesChk, forceScaleChk, snapToScaleChk})
    viewLayout->addWidget(w);
  viewLayout->addStretch();
  // The counts, the correction factor and the margin, two by two under both groups.
  auto* numbers = new QGridLayout;
  const auto combo = [&](const char* name, const QStringList& items, int width) {
    auto* c = new QComboBox(page);
    c->setObjectName(name);
    c->addItems(items);
    c->setFixedWidth(width);
    connect(c, &QComboBox::activated, this, [this] { changesMade(); });
    return c;
  };
  numGraphsCombo = combo("numGraphsCombo", {"1", "2", "3"}, 50);
  smoothingCombo = combo("smoothingCombo", {"0", "1", "2", "3", "4", "5"}, 50);
  CFCombo = combo("CFCombo", {}, 90);
  auto* margin = new QHBoxLayout;
  GraphBufferEdit = new QLineEdit(page);
  GraphBufferEdit->setObjectName("GraphBufferEdit");
  GraphBufferEdit->setFixedWidth(40);
  connect(GraphBufferEdit, &QLineEdit::textEdited, this, [this] { changesMade(); });
  margin->addWidget(GraphBufferEdit);
  margin->addWidget(new QLabel(S(32, "%"), page));
  margin->addStretch();
  numbers->addWidget(new QLabel(S(352, "Number of Graphs (1-3): "), page), 0, 0);
  numbers->addWidget(numGraphsCombo, 0, 1);
  numbers->addWidget(new QLabel(S(354, "Default Correction Factor: "), page), 0, 2);
  numbers->addWidget(CFCombo, 0, 3);
  numbers->addWidget(new QLabel(S(353, "Default Smoothing Factor (1-5): "), page), 1, 0);
  numbers->addWidget(smoothingCombo, 1, 1);
  numbers->addWidget(new QLabel(S(355, "Graph Data Margin:"), page), 1, 2);
  numbers->addLayout(margin, 1, 3);
  numbers->setColumnStretch(1, 1);
  // Keeps Values.GraphCount a count while editing: index 1 gives 2. Connected after the items are
  // in, because adding the first one changes the index and UpdateScaleEdits needs manScaleChk,
  // which is built later. When LoadControls sets the combo to the count already in Values nothing
  // happens here; it updates the scale edits itself at its end.
  connect(numGraphsCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index + 1 != Values.GraphCount) {
      Values.GraphCount = index + 1;
      UpdateScaleEdits();
    }
  });

  mouseModeGroup = new QGroupBox(S(347, "Mouse Mode"), page);
  mouseModeGroup->setObjectName("mouseModeGroup");
  auto* modes = new QHBoxLayout(mouseModeGroup);
  mouseModeButtons = new QButtonGroup(this);
  const std::array<std::pair<int, const char*>, 3> modeNames = {
      {{348, "Zoom Mode"}, {349, "Pan Mode"}, {350, "Point Mode"}}};
  // The button ids 0 to 2 are the ZoomMode values that LoadControls and CollectSettings exchange.
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(S(modeNames[I(i)].first, modeNames[I(i)].second), mouseModeGroup);
    mouseModeButtons->addButton(r, i);
    modes->addWidget(r);
  }
  connect(mouseModeButtons, &QButtonGroup::idClicked, this, [this] { changesMade(); });

  grid->addWidget(graphDialogRestore, 0, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(tools, 1, 0);
  grid->addWidget(view, 1, 1);
  grid->addLayout(numbers, 2, 0, 1, 2);
  grid->addWidget(mouseModeGroup, 3, 0, 1, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  return page;
}

QWidget* TGraphOptions::BuildCustomizePage() {
  auto* page = new QWidget;
  page->setObjectName("CustomizeTab");
  auto* outer = new QVBoxLayout(page);
  auto* group = new QGroupBox(S(370, "Titles"), page);
  group->setObjectName("TitlesAndFontsGroupBox");
  auto* grid = new QGridLayout(group);
  for (int r = 0; r < kFontRows; ++r) {
    const TFontRow& row = kFontRowTable[I(r)];
    grid->addWidget(new QLabel(S(row.LabelId, row.Label), group), r, 0);
    QWidget* sample = nullptr;
    if (r == 1 || r == 2) {
      auto* edit = new QLineEdit(group);
      edit->setObjectName(r == 1 ? "topTitleEdit" : "botTitleEdit");
      connect(edit, &QLineEdit::textEdited, this, [this] { changesMade(); });
      (r == 1 ? topTitleEdit : botTitleEdit) = edit;
      sample = edit;
    } else if (r == kFontRows - 1) {
      labelCombo = new QComboBox(group);
      labelCombo->setObjectName("labelCombo");
      labelCombo->addItems(
          {S(374, "No Label"), S(375, "Maximum Values"), S(376, "Run Conditions"), S(377, "Run Titles")});
      connect(labelCombo, &QComboBox::activated, this, [this] { changesMade(); });
      sample = labelCombo;
    } else {
      auto* edit = new QLineEdit(row.SampleId ? S(row.SampleId, row.Sample) : QString::fromUtf8(row.Sample), group);
      edit->setReadOnly(true);
      sample = edit;
    }
    sample->setMinimumHeight(30);
    FontSamples[I(r)] = sample;
    grid->addWidget(sample, r, 1);
    auto* b = new QPushButton(S(460, "Font"), group);
    b->setObjectName(row.Name);
    connect(b, &QPushButton::clicked, this, [this, r] { FontBtnClick(r); });
    FontButtons[I(r)] = b;
    grid->addWidget(b, r, 2);
  }
  grid->setColumnStretch(1, 1);
  outer->addWidget(group);
  outer->addStretch();
  return page;
}

// Lays out one min and one max edit for each axis. Edit 2*a holds the minimum of axis a and 2*a+1
// its maximum, in the order of kScaleLabels; UpdateScaleEdits and ReadManualScales count on the
// same pairing.
QWidget* TGraphOptions::BuildScalePage() {
  auto* page = new QWidget;
  page->setObjectName("ManScaleTab");
  auto* grid = new QGridLayout(page);
  manScaleChk = new QCheckBox(S(393, "Manual Scaling"), page);
  manScaleChk->setObjectName("manScaleChk");
  grid->addWidget(manScaleChk, 0, 0, 1, 5);
  for (int k = 0; k < 2 * kAxes; ++k) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QString::fromUtf8(kScaleLabels[I(k)].second).remove(' ') + "Edit");
    e->setFixedWidth(80);
    e->setEnabled(false);
    e->setToolTip(S(kScaleLabels[I(k)].first, kScaleLabels[I(k)].second));
    connect(e, &QLineEdit::textEdited, this, [this] { changesMade(); });
    ScaleEdits[I(k)] = e;
  }
  const auto labelled = [&](int k) {
    auto* box = new QWidget(page);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    v->addWidget(new QLabel(S(kScaleLabels[I(k)].first, kScaleLabels[I(k)].second), box));
    v->addWidget(ScaleEdits[I(k)]);
    return box;
  };
  // Each stacked graph: its left axis's edits, its picture, its right axis's edits.
  for (int g = 0; g < 3; ++g) {
    // Graph g has axes 2g+1 and 2g+2. For g = 1 these are 3 and 4, whose edits are 6 to 9: Y3 on
    // the left, Y4 on the right, the maximum above the minimum.
    const int left = 2 * g + 1, right = 2 * g + 2;
    auto* leftBox = new QVBoxLayout;
    leftBox->addWidget(labelled(2 * left + 1));
    leftBox->addWidget(labelled(2 * left));
    auto* rightBox = new QVBoxLayout;
    rightBox->addWidget(labelled(2 * right + 1));
    rightBox->addWidget(labelled(2 * right));
    grid->addLayout(leftBox, g + 1, 0);
    grid->addWidget(GraphPicture(page), g + 1, 1, 1, 3, Qt::AlignCenter);
    grid->addLayout(rightBox, g + 1, 4);
  }
  grid->addWidget(labelled(0), 4, 1);
  grid->addWidget(labelled(1), 4, 3);
  // Each of the two boxes sets the other to its opposite. The exchange ends by itself, as toggled
  // fires only on a real change: manual on turns automatic off, whose handler asks for manual on,
  // already true.
  connect(manScaleChk, &QCheckBox::toggled, this, [this](bool on) {
    changesMade();
    autoScaleChk->setChecked(!on);
    UpdateScaleEdits();
  });
  connect(autoScaleChk, &QCheckBox::toggled, this, [this](bool on) { manScaleChk->setChecked(!on); });
  return page;
}

// Makes one button for each axis, whose click opens the common channel menu for that axis. The
// captions given here last until SetAxisButton puts the channel names in.
QWidget* TGraphOptions::BuildAxisPage() {
  auto* page = new QWidget;
  page->setObjectName("AxisSelectionTab");
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(S(395, "Select default channels on the graph axes below"), page), 0, 0, 1, 3);
  static const std::array<const char*, kAxes> names = {"X0AxisBtn", "Y0AxisBtn", "Y1AxisBtn", "Y2AxisBtn",
                                                       "Y3AxisBtn", "Y4AxisBtn", "Y5AxisBtn"};
  for (int a = 0; a < kAxes; ++a) {
    auto* b = new QPushButton(page);
    b->setObjectName(names[I(a)]);
    b->setMinimumWidth(110);
    b->setText(a == 0 ? S(398, "X Axis Selection") : a == 1 ? S(397, "Y1 Axis Selection") : S(396, "Button1"));
    connect(b, &QPushButton::clicked, this, [this, a] { AxisSelection(a); });
    AxisButtons[I(a)] = b;
  }
  for (int g = 0; g < 3; ++g) {
    grid->addWidget(AxisButtons[I(2 * g + 1)], g + 1, 0);
    grid->addWidget(GraphPicture(page), g + 1, 1, Qt::AlignCenter);
    grid->addWidget(AxisButtons[I(2 * g + 2)], g + 1, 2);
  }
  grid->addWidget(AxisButtons[0], 4, 1, Qt::AlignCenter);
  SaveDefaultAxesChk = new QCheckBox(S(399, "Save Selections"), page);
  SaveDefaultAxesChk->setObjectName("SaveDefaultAxesChk");
  SaveDefaultAxesChk->setChecked(true);
  ApplyDefaultAxesChk = new QCheckBox(S(450, "Apply Settings To Current Graph"), page);
  ApplyDefaultAxesChk->setObjectName("ApplyDefaultAxesChk");
  LoadCurrentBtn = new QPushButton(S(451, "Load Graphed Channels"), page);
  LoadCurrentBtn->setObjectName("LoadCurrentBtn");
  connect(LoadCurrentBtn, &QPushButton::clicked, this, [this] { LoadCurrentBtnClick(); });
  connect(ApplyDefaultAxesChk, &QCheckBox::toggled, this, [this] { changesMade(); });
  grid->addWidget(SaveDefaultAxesChk, 5, 0, 1, 2);
  grid->addWidget(ApplyDefaultAxesChk, 6, 0, 1, 2);
  grid->addWidget(LoadCurrentBtn, 5, 2, 2, 1);
  return page;
}

// Makes one menu for all axes. An action knows its channel but not its axis, so AxisSelection
// notes the axis in menuAxis_ and SelectChannel reads it.
void TGraphOptions::BuildChannelMenu() {
  ChannelMenu = new QMenu(this);
  ChannelMenu->setObjectName("ChannelMenu");
  for (int i = 0; i < kChannelItems; ++i) {
    const TChannelItem& item = kChannelTable[I(i)];
    QAction* a = ChannelMenu->addAction(S(item.Id, item.English));
    a->setData(QVariant::fromValue(item.Channel));
    connect(a, &QAction::triggered, this, [this, c = item.Channel] { SelectChannel(c); });
    ChannelItems[I(i)] = a;
  }
}

// ---------------------------------------------------------------------------
// Loading and collecting.

bool TGraphOptions::BuildCFDropDown(const std::vector<std::int32_t>& factorIds, int selected) {
  // Adds to the entries already there. In a list that was empty, a factor's position in factorIds,
  // not its id, is what `selected` and later SelectedCF mean.
  for (const std::int32_t id : factorIds) CFCombo->addItem(QString::fromUtf8(GetCFString(id, 1)));
  CFCombo->setCurrentIndex(selected);
  return true;
}

// Changes tag and caption together, so the name on a button is the channel CollectSettings will
// store. It does not mark a change; the callers that answer the operator do that.
void TGraphOptions::SetAxisButton(int axis, ChannelId channelId) {
  AxisTags[I(axis)] = channelId;
  AxisButtons[I(axis)]->setText(ChannelName(channelId));
}

// Copies Values into the controls. GraphCount must be a count here, so a 3 selects index 2; the
// clamps bring numbers outside a list's range to its nearest entry. The factor combo is not
// touched here.
void TGraphOptions::LoadControls() {
  const TGraphOptionValues& v = Values;
  TreeViewVisibleCheck->setChecked(v.TreeVisible);
  qMoveChk->setChecked(v.QuickMove);
  magBoxChk->setChecked(v.Magnifyer);
  dispCoordChk->setChecked(v.DisplayCoordinates);
  snapToScaleChk->setChecked(v.SnapToScale);
  autoScaleChk->setChecked(v.AutoScaling);
  // Set directly as well: on a fresh dialog both boxes are off, so an AutoScaling of false changes
  // nothing in autoScaleChk and its handler does not run.
  manScaleChk->setChecked(!v.AutoScaling);
  vertCursorChk->setChecked(v.DisplayCursor);
  displayCrsrTitleChk->setChecked(v.CrsrTitles);
  displayCrsrTypeChk->setChecked(v.CrsrTypes);
  negValuesChk->setChecked(v.ShowNegative);
  CheckBoxAFRBaseline->setChecked(v.ShowAFRBaseline);
  // The toggled link misses the case where the box already has this state, so the edit is set here
  // too.
  EditAFRBaseline->setEnabled(v.ShowAFRBaseline);
  // Numbers the operator reads and types take the user's decimal separator, as every other shown value.
  EditAFRBaseline->setText(QString::fromStdString(Format("%.1f", static_cast<double>(v.AFRBaseline))));
  forceScaleChk->setChecked(v.ForceScale);
  GraphToolbarVisibleChk->setChecked(v.GraphToolBarVisible);

  numGraphsCombo->setCurrentIndex(std::clamp(v.GraphCount - 1, 0, 2));
  smoothingCombo->setCurrentIndex(std::clamp(v.Smoothing, 0, 5));
  topTitleEdit->setText(v.SubTitle);
  botTitleEdit->setText(v.BottomTitle);
  if (QAbstractButton* b = mouseModeButtons->button(std::clamp(v.ZoomMode, 0, 2))) b->setChecked(true);
  labelCombo->setCurrentIndex(std::clamp(v.LabelType, 0, labelCombo->count() - 1));
  GraphBufferEdit->setText(QString::number(v.Buffer));
  for (int a = 0; a < kAxes; ++a) SetAxisButton(a, v.DefaultAxisIds[I(a)]);
  for (int r = 0; r < kFontRows; ++r) FontSamples[I(r)]->setFont(v.Fonts[I(kFontRowTable[I(r)].Font)].Font);
  // Needed even though the combo and box handlers call it, because they stay silent when nothing
  // changed.
  UpdateScaleEdits();
  PageControl1->setCurrentIndex(0);
}

// Enables an edit only with manual scaling on and its graph shown. Two graphs leave axes 0 to 4
// open, edits 0 to 9, and grey axes 5 and 6; with manual scaling off all the edits are grey.
void TGraphOptions::UpdateScaleEdits() {
  const bool manual = manScaleChk->isChecked();
  const int graphs = numGraphsCombo->currentIndex() + 1;
  for (int a = 0; a < kAxes; ++a) {
    // X and the top graph's axes, then the second graph's with two or more, the third's with three.
    const bool shown = a <= 2 || (a <= 4 && graphs >= 2) || graphs >= 3;
    ScaleEdits[I(2 * a)]->setEnabled(manual && shown);
    ScaleEdits[I(2 * a + 1)]->setEnabled(manual && shown);
  }
}

void TGraphOptions::ShowError(int id, const char* english) {
  platform::MessageBox(StrId(id, english), StrId(321, "ERROR"), platform::MB_OK);
}

// Reads the min and max pairs into Values, or returns true without reading when manual scaling is
// off. Greyed edits are read too, so each axis needs a valid pair. The first bad pair shows the
// message and ends the loop, leaving the later axes' values as they were.
bool TGraphOptions::ReadManualScales() {
  if (!manScaleChk->isChecked()) return true;
  for (int a = 0; a < kAxes; ++a) {
    bool okMin = false, okMax = false;
    double lo = 0.0, hi = 0.0;
    okMin = TryStrToFloat(ScaleEdits[I(2 * a)]->text().toStdString(), lo);
    okMax = TryStrToFloat(ScaleEdits[I(2 * a + 1)]->text().toStdString(), hi);
    if (okMin) Values.ScaleMin[I(a)] = static_cast<float>(lo);
    if (okMax) Values.ScaleMax[I(a)] = static_cast<float>(hi);
    if (!okMin || !okMax || lo >= hi) {
      ShowError(327, "Error in Min or Max Zoom Values\r\nPlease check the values.");
      return false;
    }
  }
  return true;
}

// Takes the controls into Values. The three steps that can fail come first; each shows its message
// and returns false, so the caller must not apply. Only then are the boxes and combos copied,
// which keeps GraphCount a count after a refusal.
bool TGraphOptions::CollectSettings() {
  TGraphOptionValues& v = Values;
  if (!ReadManualScales()) return false;
  v.ManualScale = manScaleChk->isChecked();
  bool ok = false;
  const int buffer = GraphBufferEdit->text().trimmed().toInt(&ok);
  if (ok) v.Buffer = buffer;
  if (!ok || buffer < 0 || buffer > kMaxBuffer) {
    ShowError(320, "Invalid Graph Data Margin Value.\r\nMust be a value between 0 and 90.");
    return false;
  }
  // With the reference line off its number is not checked, and AFRBaseline keeps its last value.
  if (EditAFRBaseline->isEnabled()) {
    double typed = 0.0;
    ok = TryStrToFloat(EditAFRBaseline->text().toStdString(), typed);
    const auto afr = static_cast<float>(typed);
    // Written as a negated range test, so that a NaN is refused as well. The comparison is made on
    // the float: 18.0000001 typed rounds to 18 and passes.
    if (!ok || !(afr >= kMinAFR && afr <= kMaxAFR)) {
      ShowError(319, "Invalid Air/Fuel Reference Value.\r\nMust be a value between 10 and 18.");
      return false;
    }
    v.AFRBaseline = afr;
  }
  v.QuickMove = qMoveChk->isChecked();
  v.Magnifyer = magBoxChk->isChecked();
  v.DisplayCoordinates = dispCoordChk->isChecked();
  v.SnapToScale = snapToScaleChk->isChecked();
  v.AutoScaling = autoScaleChk->isChecked();
  v.DisplayCursor = vertCursorChk->isChecked();
  v.CrsrTitles = displayCrsrTitleChk->isChecked();
  v.CrsrTypes = displayCrsrTypeChk->isChecked();
  v.ShowNegative = negValuesChk->isChecked();
  v.ForceScale = forceScaleChk->isChecked();
  v.GraphToolBarVisible = GraphToolbarVisibleChk->isChecked();
  v.ShowAFRBaseline = CheckBoxAFRBaseline->isChecked();
  v.TreeVisible = TreeViewVisibleCheck->isChecked();
  // From here to the end of the apply call GraphCount is an index, 0 for one graph.
  v.GraphCount = numGraphsCombo->currentIndex();
  v.Smoothing = smoothingCombo->currentIndex();
  v.LabelType = labelCombo->currentIndex();
  // checkedId() is -1 with no button checked, which becomes mode 0.
  v.ZoomMode = std::max(0, mouseModeButtons->checkedId());
  v.SubTitle = topTitleEdit->text();
  v.BottomTitle = botTitleEdit->text();
  v.DefaultAxisIds = AxisTags;
  v.ApplyDefaultAxesChk = ApplyDefaultAxesChk->isChecked();
  v.SelectedCF = CFCombo->currentIndex();
  return true;
}

// ---------------------------------------------------------------------------
// Handlers.

void TGraphOptions::changesMade() { GraphDialogApply->setEnabled(true); }

// Closes the dialog only if the values were valid and ApplyGraphOptions accepted them; otherwise
// it stays open for correction.
void TGraphOptions::GraphDialogOKClick() {
  if (!CollectSettings()) return;
  // GraphCount is the combo's index after collecting; the dialog shows counts.
  const bool applied = apply_.ApplyGraphOptions(*this);
  Values.GraphCount = numGraphsCombo->currentIndex() + 1;
  if (applied) accept();
}

void TGraphOptions::GraphDialogApplyClick() {
  if (!CollectSettings()) return;
  const bool applied = apply_.ApplyGraphOptions(*this);
  Values.GraphCount = numGraphsCombo->currentIndex() + 1;
  if (applied) GraphDialogApply->setEnabled(false);
}

// Restores defaults through the normal path: fill Values, show them with LoadControls, collect and
// apply. Fields not set here, such as AFRBaseline and TreeVisible, keep what Values holds, and
// edits to them not yet collected are lost when LoadControls rewrites the controls.
void TGraphOptions::graphDialogRestoreClick() {
  if (platform::MessageBox(
          StrId(325,
                "Are you sure?  Clicking Yes will restore the graph options \n to their default state. "
                " Clicking No will cancel"),
          StrId(326, "Are You Sure?"), platform::MB_YESNOCANCEL) != platform::IDYES) {
    return;
  }
  TGraphOptionValues& v = Values;
  v.QuickMove = v.Magnifyer = v.DisplayCoordinates = v.SnapToScale = v.AutoScaling = v.DisplayCursor = false;
  v.CrsrTitles = v.CrsrTypes = v.ShowNegative = v.ForceScale = false;
  v.GraphCount = 1;
  v.Smoothing = 5;
  v.ZoomMode = 0;
  v.LabelType = 0;
  TGraphFont title{MakeFont("Verdana", -10, 0, true), clBlack};
  v.Fonts.fill(title);
  v.Fonts[3].Font = MakeFont("Verdana", -11, 0, true);
  v.ResetColors = v.ResetStyles = v.ResetAxes = v.ResetLabels = true;
  v.SubTitle.clear();
  v.BottomTitle.clear();
  if (CFCombo->count() >= 2) CFCombo->setCurrentIndex(1);
  // Has to run before CollectSettings, which would otherwise read the old control states back over
  // the defaults.
  LoadControls();
  if (CollectSettings()) {
    apply_.ApplyGraphOptions(*this);
    Values.GraphCount = numGraphsCombo->currentIndex() + 1;
  }
}

// Offers the channels that suit the clicked axis. popup() returns at once, so menuAxis_ must be
// set for the SelectChannel call that follows the choice. Opening the menu already counts as a
// change.
void TGraphOptions::AxisSelection(int axis) {
  const bool x = axis == 0;
  for (int i = 0; i < kChannelItems; ++i)
    ChannelItems[I(i)]->setVisible(x ? kChannelTable[I(i)].ForX : kChannelTable[I(i)].ForY);
  menuAxis_ = axis;
  ChannelMenu->popup(QCursor::pos());
  changesMade();
}

// Gives the chosen channel to the axis noted by AxisSelection; a negative menuAxis_ means none was
// noted. The search starts at axis 1, so X is never emptied: SPEED picked for Y1 may stay on X,
// while SPEED picked for X is taken off the Y axes.
void TGraphOptions::SelectChannel(ChannelId channelId) {
  if (menuAxis_ < 0) return;
  // No channel stands on two Y axes: one chosen elsewhere leaves the Y buttons that held it empty.
  for (int a = 1; a < kAxes; ++a)
    if (AxisTags[I(a)] == channelId) SetAxisButton(a, ChannelType::None);
  // Comes after the clearing, which would otherwise empty this button too. With POWER on Y1 and
  // picked for Y3, axis 1 becomes NONE and axis 3 POWER.
  SetAxisButton(menuAxis_, channelId);
}

// Only buttons and tags change; the graphed channels enter Values with the next OK or Apply.
void TGraphOptions::LoadCurrentBtnClick() {
  for (int a = 0; a < kAxes; ++a) SetAxisButton(a, GraphedAxisIds[I(a)]);
  changesMade();
}

// Slides a row's range a to b just far enough to include the font's current size s, keeping its
// width, so that the picker does not clamp the size on opening. For 8 to 24, a size of 6 gives 6
// to 22 and 28 gives 12 to 28; 0 or 30 leaves 8 to 24.
std::pair<int, int> TGraphOptions::FontSizeRange(int a, int b, int s) {
  // Sizes beyond this are taken for garbage and keep the row's range.
  constexpr int kLargestSlide = 30;
  if (s < a && s > 0) return {s, b - (a - s)};
  if (s > b && s < kLargestSlide) return {a + (s - b), s};
  return {a, b};
}

// The reference reaches into Values, so an accepted font is stored there before OK or Apply, and
// CollectSettings has no font step.
void TGraphOptions::FontBtnClick(int row) {
  const TFontRow& r = kFontRowTable[I(row)];
  TGraphFont& font = Values.Fonts[I(r.Font)];
  const auto [lo, hi] = FontSizeRange(r.MinPt, r.MaxPt, PointsOf(font.Font));
  if (!FontDialog1->Execute(font, lo, hi)) return;
  changesMade();
  FontSamples[I(row)]->setFont(font.Font);
}

}  // namespace talmik7
