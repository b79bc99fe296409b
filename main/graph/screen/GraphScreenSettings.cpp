// The graph page's settings: the options dialog's values to and from the
// graph, the correction-factor menus and the view settings kept in the registry.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <algorithm>
#include <limits>

#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/model/GraphViewSettings.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/MBZoom.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RunListView.h"
#include "vcl/Colors.h"
#include "vcl/FontRecord.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"

namespace talmik7 {

using platform::Registry;

namespace {

// Registry reads that fall back on a missing value or one of another type or
// out of range; the registry names a value it could not use in the start-up notice.
int ReadInt(const Registry& reg, const std::string& name, int fallback) { return reg.ReadInteger(name, fallback); }
int ReadIntIn(const Registry& reg, const std::string& name, int fallback, int lo, int hi) {
  return reg.ReadIntegerIn(name, fallback, lo, hi);
}
bool ReadBool(const Registry& reg, const std::string& name, bool fallback) { return reg.ReadBool(name, fallback); }
// Both bounds are allowed. The test is written so that a NaN fails it too; a stored 150 with
// bounds 0 and 100 is noted as unusable and the fallback is returned.
double ReadFloatIn(const Registry& reg, const std::string& name, double fallback, double lo, double hi) {
  const double v = reg.ReadFloat(name, fallback);
  if (v >= lo && v <= hi) return v;
  reg.NoteUnusable(name);
  return fallback;
}
std::string ReadText(const Registry& reg, const std::string& name) { return reg.ReadString(name, ""); }

// The channel of each axis, X first, kept as signed integers ("Axis0ChannelID");
// speed on X and power on Y1 when none is stored.
constexpr std::array<ChannelId, TRVGraph::kAxes> kDefaultAxisChannels = {ChannelType::Speed, ChannelType::Power};
std::string AxisChannelName(int axis) { return "Axis" + std::to_string(axis) + "ChannelID"; }
// A single stored axis is enough for the stored set to count; the other axes then read as 0 and
// not as their defaults. The defaults apply only when no axis has a value.
std::array<ChannelId, TRVGraph::kAxes> ReadAxisChannels(const Registry& reg) {
  std::array<ChannelId, TRVGraph::kAxes> ids{};
  bool any = false;
  for (int n = 0; n < TRVGraph::kAxes; ++n) {
    any |= reg.ValueExists(AxisChannelName(n));
    ids[static_cast<std::size_t>(n)] = ChannelId::FromStored(ReadInt(reg, AxisChannelName(n), 0));
  }
  return any ? ids : kDefaultAxisChannels;
}

// Bounds of the stored view: an air/fuel baseline on any ratio or lambda
// scale, a graph's share of the height against the others.
constexpr double kMaxAFRBaseline = 100.0;
constexpr double kMaxGraphRatio = 100.0;

}  // namespace

// ---------------------------------------------------------------------------
// Graph options.

TGraphOptionValues TGraphScreen::GraphOptionsFromGraph() const {
  // The values come from the graph being acted on, so the dialog shows the settings of the view it
  // was called for. Smoothing, axis channels and correction factor are taken from the shared
  // model.
  TGraphOptionValues v;
  const TRVGraph& g = ActingGraph();
  v.QuickMove = g.View().QuickMove;
  v.Magnifyer = g.View().Magnifyer;
  v.SnapToScale = g.Scale().SnapToScale;
  v.ShowNegative = g.Scale().ShowNegative;
  v.DisplayCursor = g.View().DisplayCursor;
  v.CrsrTitles = g.View().crsrTitles;
  v.CrsrTypes = g.View().crsrTypes;
  v.ForceScale = g.Scale().ForceScale;
  v.AutoScaling = g.Scale().AutoScaling;
  v.DisplayCoordinates = g.View().DisplayCoordinates;
  v.TreeVisible = TreeVisible;
  v.ShowAFRBaseline = g.View().ShowAFRBaseline;
  v.AFRBaseline = g.GetAFRBaseline();
  // Manual scaling has no flag of its own in the graph; it is the reverse of autoscaling.
  v.ManualScale = !g.Scale().AutoScaling;
  v.Buffer = g.Scale().Buffer;
  v.ScaleMin = g.Scale().ScaleMin;
  v.ScaleMax = g.Scale().ScaleMax;
  for (int i = 0; i < 6; ++i)
    v.DefaultAxisIds[static_cast<std::size_t>(i)] = model_.AxisChannels[static_cast<std::size_t>(i)];
  for (std::size_t i = 0; i < kGraphFontCount; ++i) v.Fonts[i] = *g.View().Fonts()[i];
  // Counted from 0 here, and ApplyGraphOptions adds the one back: two graphs give 1. A count of 0
  // is clamped to 1 first and gives 0.
  v.GraphCount = std::clamp(g.Scale().NumGraphs, 1, 3) - 1;
  v.Smoothing = model_.Smoothing;
  v.LabelType = g.View().LabelType;
  v.SubTitle = g.View().SubTitle;
  v.BottomTitle = g.View().BottomTitle;
  v.ZoomMode = g.View().ZoomMode;
  v.SelectedCF = model_.SelectedCF;
  return v;
}

// Carries the dialog's values into the acting graph and the model, then recalculates and redraws.
// v is not const because each reset request is cleared once carried out, so that applying again
// does not repeat it.
void TGraphScreen::ApplyGraphOptions(TGraphOptionValues& v) {
  TRVGraph& g = ActingGraph();
  // The limits in v count only for manual scaling; otherwise they are ignored.
  if (v.ManualScale) {
    for (int a = 0; a < TRVGraph::kAxes; ++a)
      g.manScale(a, v.ScaleMin[static_cast<std::size_t>(a)], v.ScaleMax[static_cast<std::size_t>(a)]);
    g.ZoomHistory().Update();
  }
  Action(TCommand::MagBox)->setChecked(v.Magnifyer);
  g.SetSnapToScale(v.SnapToScale);
  // The tick is read back from the graph after the setter, so it shows what the graph took and not
  // what was asked for. The ticks for autoscaling and negative values work the same way.
  Action(TCommand::SnapToScale)->setChecked(g.Scale().SnapToScale);
  g.SetAutoScale(v.AutoScaling);
  Action(TCommand::Autoscaling)->setChecked(g.Scale().AutoScaling);
  g.SetNegative(v.ShowNegative);
  Action(TCommand::Negative)->setChecked(g.Scale().ShowNegative);
  Action(TCommand::Cursor)->setChecked(v.DisplayCursor);
  g.SetForceScl(v.ForceScale);
  if (host_.Window) {
    if (auto* bar = host_.Window->findChild<QToolBar*>("GraphToolBar")) bar->setVisible(v.GraphToolBarVisible);
  }
  // While maximized, the tree is hidden by MaxGraph, which consults TreeVisible when it restores
  // the layout. Changing either here would bring the tree up beside a maximized graph.
  if (!GraphMaximized) {
    TreeVisible = v.TreeVisible;
    if (host_.TreeSplitter && host_.TreeSplitter->count() > 0) host_.TreeSplitter->widget(0)->setVisible(TreeVisible);
  }
  g.SetBuffer(v.Buffer);
  g.SetNumGraphs(v.GraphCount + 1);
  model_.Smoothing = v.Smoothing;
  // Starts from a copy of the present state, so fields not set below keep their values, and
  // SetView hands the graph all changes together.
  TGraphViewState view = g.View();
  view.QuickMove = v.QuickMove;
  view.Magnifyer = v.Magnifyer;
  view.DisplayCursor = v.DisplayCursor;
  view.crsrTitles = v.CrsrTitles;
  view.crsrTypes = v.CrsrTypes;
  view.DisplayCoordinates = v.DisplayCoordinates;
  view.LabelType = v.LabelType;
  // Clamped before the cast, so the graph is not given a mode outside 0 to 2.
  view.ZoomMode = static_cast<TZoomModeType>(std::clamp(v.ZoomMode, 0, 2));
  // Fonts() gives pointers into the state it is called on, so these assignments change the local
  // copy and reach the graph only with SetView.
  for (std::size_t i = 0; i < kGraphFontCount; ++i) *view.Fonts()[i] = v.Fonts[i];
  view.SubTitle = v.SubTitle;
  view.BottomTitle = v.BottomTitle;
  view.ShowAFRBaseline = v.ShowAFRBaseline;
  g.SetView(view);
  if (v.ApplyDefaultAxesChk) {
    std::array<ChannelId, TRVGraph::kAxes> ids = model_.AxisChannels;
    for (int i = 0; i < 6; ++i) ids[static_cast<std::size_t>(i)] = v.DefaultAxisIds[static_cast<std::size_t>(i)];
    g.SetAxisChannels(ids.data(), TRVGraph::kAxes);
    g.SetAxisBtnTags();
  }
  if (v.ResetColors) {
    g.ResetColors();
    v.ResetColors = false;
  }
  if (v.ResetStyles) {
    g.ResetStyles();
    v.ResetStyles = false;
  }
  if (v.ResetAxes) {
    // Comes after the default axes above, so if both were asked for, the reset wins.
    g.SetAxisChannels(kDefaultAxisChannels.data(), TRVGraph::kAxes);
    g.SetAxisBtnTags();
    v.ResetAxes = false;
  }
  if (v.ResetLabels) {
    // Bounded by the label boxes that exist as well as by their nominal number.
    for (int n = 0; n < TRVGraph::kLabelBoxes && n < static_cast<int>(g.LabelBoxes().size()); ++n) {
      TMultiLabel* box = g.LabelBoxes()[static_cast<std::size_t>(n)];
      box->FXPercent = 0;
      box->FYPercent = 0;
      box->FGraphIndex = (n == 1 || n == 6) ? 1 : (n == 2 || n == 7) ? 2 : 0;
    }
    v.ResetLabels = false;
  }
  model_.SelectedCF = v.SelectedCF;
  // When the baseline is not shown its value is not taken over, and the graph keeps the one it
  // had.
  if (v.ShowAFRBaseline) g.SetAFRBaseline(v.AFRBaseline);

  // Runs after all the setters, because it reads the ticks from the final state of the graph and
  // the model.
  UpdateGraphActions();
  // Has to be set before the request, since GraphRequestData hands this model to CalculateData.
  model_.RecalcAll = 1;
  GraphRequestData(this);
  g.ReInit();
}

// ---------------------------------------------------------------------------
// Correction factors.

void TGraphScreen::BuildCFMenus() {
  // Both menus, both item lists and the box are emptied together, because position i in each
  // stands for data.CFs[i]. CorrectionFactorPicked relies on that match.
  CorrectionFactor1->clear();
  CorrectionFactor2->clear();
  cfItems1_.clear();
  cfItems2_.clear();
  // Clearing and filling the box changes its current index, which must not pass for a choice by
  // the user. The blocker holds until the method returns.
  const QSignalBlocker quiet(CFCombo);
  CFCombo->clear();
  const TGphData& data = model_;
  const QFontMetrics metrics(host_.Window ? host_.Window->font() : CFCombo->font());
  int widest = 0;
  // Each menu has a group of its own, so a tick in one does not move the tick in the other; the
  // code sets both.
  auto* group1 = new QActionGroup(CorrectionFactor1);
  auto* group2 = new QActionGroup(CorrectionFactor2);
  for (std::uint32_t i = 0; i < data.CFCount(); ++i) {
    const std::int32_t id = data.CFs[i]->id;
    const QString shortName = QString::fromUtf8(GetCFString(id, 1));
    const QString longName = QString::fromUtf8(GetCFString(id, 0));
    for (auto [menu, items, group] :
         {std::tuple{CorrectionFactor1, &cfItems1_, group1}, std::tuple{CorrectionFactor2, &cfItems2_, group2}}) {
      QAction* item = menu->addAction(shortName);
      item->setCheckable(true);
      item->setToolTip(longName);
      item->setStatusTip(longName);
      group->addAction(item);
      items->push_back(item);
      connect(item, &QAction::triggered, this, [this, item] { CorrectionFactorPicked(item); });
    }
    CFCombo->addItem(shortName);
    widest = std::max(widest, metrics.horizontalAdvance(shortName));
  }
  const auto sel = static_cast<std::size_t>(data.SelectedCF);
  // A selection outside the list ticks nothing and leaves the box as filling it left it.
  if (data.SelectedCF >= 0 && sel < cfItems1_.size()) {
    cfItems1_[sel]->setChecked(true);
    cfItems2_[sel]->setChecked(true);
    CFCombo->setCurrentIndex(data.SelectedCF);
  }
  // The box is as wide as its longest name ("UNCORRECTED") with the style's own
  // frame and arrow around it, so no name is cut in any style or language.
  CFCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // sizeHint follows the contents because of the policy just set. If the longest name takes 90
  // pixels, the box gets at least 115.
  CFCombo->setFixedWidth(std::max(CFCombo->sizeHint().width(), widest + 25));
  // The graph's title line names the chosen factor: the same name as the box.
  LoadLabelStrings(&model_.LabelStrings, TRVGraph::kLabelStringCount);
  Graph->DrawGraph();
}

// Sender may be an item of either menu or the box, and the same position means the same factor in
// all three. A sender that is none of these ends up as choice 0.
void TGraphScreen::CorrectionFactorPicked(QObject* Sender) {
  int choice = 0;
  bool found = false;
  for (auto* items : {&cfItems1_, &cfItems2_}) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if ((*items)[i] == Sender) {
        choice = static_cast<int>(i);
        found = true;
      }
    }
  }
  // The box answers -1 when it has no current entry, which counts as the first factor.
  if (!found && Sender == CFCombo) choice = std::max(0, CFCombo->currentIndex());
  // All ticks are cleared first and the chosen one is then set in both menus, so the two stay
  // alike whichever was used.
  for (auto* items : {&cfItems1_, &cfItems2_})
    for (QAction* a : *items) a->setChecked(false);
  if (choice < static_cast<int>(cfItems1_.size())) {
    cfItems1_[static_cast<std::size_t>(choice)]->setChecked(true);
    cfItems2_[static_cast<std::size_t>(choice)]->setChecked(true);
  }
  {
    const QSignalBlocker quiet(CFCombo);
    // An index of -1 leaves the box without a current entry when it has none for this choice.
    CFCombo->setCurrentIndex(choice < CFCombo->count() ? choice : -1);
  }
  TGphData& data = model_;
  const int before = data.SelectedCF;
  data.SelectedCF = choice;
  // Ticks and box are set in any case, but only a real change costs a recalculation and a redraw.
  if (choice != before) {
    GraphRequestData(this);
    ActingGraph().ReInit();
  }
}

// ---------------------------------------------------------------------------
// Settings.

namespace {

// A graph font as the settings keep it, and back.
TFontRecord RecordOf(const TGraphFont& font) {
  // Qt reports a pixel size of -1 for a font set in points, hence the test and the conversion from
  // points. A font of 12 pixels is recorded with the size -12.
  const QFont& f = font.Font;
  // A negative height is the character height in pixels.
  const int pixels = f.pixelSize() > 0 ? f.pixelSize() : PointsToPixels(static_cast<int>(f.pointSize()));
  TFontRecord r{f.family().toStdString(), -pixels, font.Color};
  r.Bold = f.bold();
  r.Italic = f.italic();
  r.Underline = f.underline();
  r.StrikeOut = f.strikeOut();
  return r;
}

}  // namespace

// The font passed in serves as both fallback and result: it becomes a record, the stored values
// are read over it, and the font is built again from what comes out.
void TGraphScreen::ReadGraphFont(const Registry& reg, const std::string& prefix, TGraphFont& font) {
  TFontRecord r = RecordOf(font);
  // The fallback is a separate copy, so it keeps its values while r is being filled.
  ReadFontRecord(reg, prefix, kGraphFontValues, TFontRecord(r), r);
  font.Font = MakeFont(Q(r.Name), r.Size, 0, r.Bold, r.Italic, r.Underline);
  // MakeFont is given no strike-out, so that is set on the finished font.
  font.Font.setStrikeOut(r.StrikeOut);
  font.Color = r.Color;
}

// The order of the steps matters. The correction factors are loaded first because their number
// bounds the stored selection, and the menus are built after the stored view because they tick
// what it selected. If the registry key does not open, the graph keeps its present values and the
// last step still runs.
void TGraphScreen::LoadGraphSettings() {
  // 1. Hooks.
  Graph->SetOnLoadStrings([this](QStringList* list, int count) { LoadLabelStrings(list, count); });

  // 2. Correction factors, units and names.
  TGphData& data = model_;
  LoadCFs(data.CFs);
  if (!LoadUnitsFromReg(nullptr, data.Units)) LoadDefaultUnits(data.Units);
  LoadUnitsStrings(&data);
  UpdateGraphable(&data);
  LoadChannelStrings(&data);

  // 3. Recent lists.
  Files().clear();
  Folders().clear();

  // 4. The stored view.
  Registry reg;
  bool open = false;
  try {
    // A refusal and an exception end the same way, with open false and the stored view skipped.
    open = reg.OpenKey(kGraphKey, true);
  } catch (const std::exception&) {
    open = false;
  }
  TRVGraph& g = *Graph;
  if (open) {
    // The view's values go to the graph together, with one redraw.
    TGraphViewState view = g.View();
    view.ShowAFRBaseline = ReadBool(reg, "ShowAFRBaseline", view.ShowAFRBaseline);
    g.SetAFRBaseline(static_cast<float>(ReadFloatIn(reg, "AFRBaseline", g.GetAFRBaseline(), 0.0, kMaxAFRBaseline)));

    g.SetAxisChannels(ReadAxisChannels(reg).data(), TRVGraph::kAxes);

    // The upper bound is the last valid index, so with five factors 0 to 4 are accepted. A missing
    // value gives 1.
    data.SelectedCF = ReadIntIn(reg, "Correction", 1, 0, static_cast<int>(data.CFCount()) - 1);
    data.Smoothing = ReadIntIn(reg, "Smoothing", 5, 0, 5);
    view.LabelType = ReadIntIn(reg, "LabelType", 2, 0, 5);
    g.SetForceScl(ReadBool(reg, "ForceScaling", Graph->Scale().ForceScale));
    Action(TCommand::SnapToScale)->setChecked(Graph->Scale().SnapToScale);
    // Autoscaling is switched on at each load; SaveGraphSettings writes no value for it.
    g.SetAutoScale(true);
    Action(TCommand::Autoscaling)->setChecked(Graph->Scale().AutoScaling);
    ShowScaleMode();
    g.SetNegative(ReadBool(reg, "Negative", false));
    view.DisplayCursor = ReadBool(reg, "Cursor", view.DisplayCursor);
    view.QuickMove = ReadBool(reg, "Quickmove", view.QuickMove);
    view.Magnifyer = ReadBool(reg, "Magnifyer", view.Magnifyer);
    // The bounds are the first and last modes accepted, so the cast gets a number between them.
    view.ZoomMode = static_cast<TZoomModeType>(ReadIntIn(reg, "ZoomMode", view.ZoomMode, zmZoom, zmNone));
    view.DisplayCoordinates = ReadBool(reg, "DisplayCoordinates", false);
    // No graph at all would draw nothing: the count is one to three.
    g.SetNumGraphs(ReadIntIn(reg, "NumGraphs", 1, 1, 3));
    // The graph's own margin is the fallback only if it would pass the limits for a stored one: 10
    // stays 10, while 95 gives way to 5.
    const int margin = g.GetBuffer() >= 0 && g.GetBuffer() <= 90 ? g.GetBuffer() : 5;
    g.SetBuffer(ReadIntIn(reg, "DataMargin", margin, 0, 90));
    view.SubTitle = Q(ReadText(reg, "TopTitle"));
    view.BottomTitle = Q(ReadText(reg, "BottomTitle"));
    // When a Japanese form font applies, all the graph's fonts take it and the stored ones are not
    // read. Only the Font part is replaced, so each keeps its colour.
    if (QFont japanese; LanguageFormFont(japanese, kJapaneseFormFont)) {
      for (TGraphFont* f : view.Fonts()) f->Font = japanese;
    } else {
      for (std::size_t i = 0; i < kGraphFontCount; ++i) window_.ReadFont(reg, kGraphFontNames[i], *view.Fonts()[i]);
    }
    view.crsrTitles = ReadBool(reg, "CrsrTitles", view.crsrTitles);
    view.crsrTypes = ReadBool(reg, "CrsrTypes", view.crsrTypes);
    // The view goes to the graph here as a whole; the two ticks below are then read back from it.
    g.SetView(view);
    Action(TCommand::DisplayCrsrTitles)->setChecked(g.View().crsrTitles);
    Action(TCommand::DisplayCrsrTypes)->setChecked(g.View().crsrTypes);
    // The lower bound is the smallest positive normal float, which keeps a ratio above zero: a
    // stored 0 is refused and the graph keeps its present ratio.
    for (int i = 0; i < 3; ++i)
      g.SetRatio(i, static_cast<float>(ReadFloatIn(reg, "Graph" + std::to_string(i) + "Ratio", g.GetRatio(i),
                                                   std::numeric_limits<float>::min(), kMaxGraphRatio)));
    // The names count from 1 and gaps are skipped, so OldDir1 and OldDir3 alone give two entries.
    // OldDir1 lands at the front, where RunsAdded drops entries once the list is full.
    for (int i = 1; i <= static_cast<int>(kMaxRecentFolders); ++i) {
      const std::string name = "OldDir" + std::to_string(i);
      if (reg.ValueExists(name)) Folders().push_back(ReadText(reg, name));
    }
    for (int i = 1; i <= static_cast<int>(kMaxRecentFiles); ++i) {
      const std::string name = "OldFile" + std::to_string(i);
      if (reg.ValueExists(name)) Files().push_back(ReadText(reg, name));
    }
    reg.CloseKey();
  }

  // 5. Menus and checks.
  window_.UpdateReopenMenu();
  // The cursor's font is set to 10 pixels whatever its size was; its other properties stay.
  TGraphFont cursorFont = g.View().CursorFont;
  cursorFont.Font.setPixelSize(10);
  g.SetCursorFont(cursorFont);
  // Comes before UpdateGraphActions, which selects the factor in the box only if the box already
  // has an entry for it.
  BuildCFMenus();
  UpdateGraphActions();
  g.ZoomHistory().Update();
}

// Expects reg to have the graph's key open already, since it opens none itself. It saves the
// page's own graph, not the view being acted on, under the value names LoadGraphSettings reads.
// Titles and fonts are left to WriteTitlesAndFonts, and the axes to WriteDefaultAxisIds.
void TGraphScreen::SaveGraphSettings(Registry& reg) const {
  const TRVGraph& g = *Graph;
  const TGphData& data = model_;
  reg.WriteFloat("AFRBaseline", static_cast<double>(g.GetAFRBaseline()));
  reg.WriteBool("ShowAFRBaseline", g.View().ShowAFRBaseline);
  reg.WriteInteger("Correction", data.SelectedCF);
  reg.WriteInteger("Smoothing", data.Smoothing);
  reg.WriteInteger("LabelType", g.View().LabelType);
  reg.WriteBool("ForceScaling", Graph->Scale().ForceScale);
  reg.WriteBool("Negative", Graph->Scale().ShowNegative);
  reg.WriteBool("Cursor", g.View().DisplayCursor);
  reg.WriteBool("Quickmove", g.View().QuickMove);
  reg.WriteBool("Magnifyer", g.View().Magnifyer);
  reg.WriteInteger("ZoomMode", g.View().ZoomMode);
  reg.WriteBool("DisplayCoordinates", g.View().DisplayCoordinates);
  reg.WriteInteger("NumGraphs", Graph->Scale().NumGraphs);
  reg.WriteInteger("DataMargin", g.GetBuffer());
  reg.WriteBool("CrsrTitles", g.View().crsrTitles);
  reg.WriteBool("CrsrTypes", g.View().crsrTypes);
  // These names count from 0, so they run from Graph0Ratio to Graph2Ratio.
  for (int i = 0; i < 3; ++i) reg.WriteFloat("Graph" + std::to_string(i) + "Ratio", g.GetRatio(i));
}

// ---------------------------------------------------------------------------
// The options dialog.

void TGraphScreen::GraphPropertiesClick() {
  // Fills the dialog and runs it. Nothing is applied to the graph here after exec; the values
  // reach it through ApplyGraphOptions, which takes the dialog.
  TRVGraph& g = ActingGraph();
  TGraphOptions dialog(host_.Window ? host_.Window : g.window(), *this);
  TGraphOptionValues v = GraphOptionsFromGraph();
  v.GraphCount += 1;  // the dialog shows the number of graphs
  // The dialog offers the stored default axes for editing, not the channels graphed now; those go
  // in separately as GraphedAxisIds.
  v.DefaultAxisIds = ReadDefaultAxisIds();
  QToolBar* bar = host_.Window ? host_.Window->findChild<QToolBar*>("GraphToolBar") : nullptr;
  // isHidden tells whether the bar itself was switched off; a bar that is merely out of sight
  // because its window is not shown still counts as visible.
  v.GraphToolBarVisible = bar && !bar->isHidden();
  dialog.Values = v;
  dialog.GraphedAxisIds = model_.AxisChannels;
  // Each axis has two edits side by side, minimum then maximum: axis 3 uses edits 6 and 7.
  for (int a = 0; a < TRVGraph::kAxes; ++a) {
    dialog.ScaleEdits[static_cast<std::size_t>(2 * a)]->setText(
        QString::fromStdString(Format("%.2f", static_cast<double>(g.Scale().ScaleMin[static_cast<std::size_t>(a)]))));
    dialog.ScaleEdits[static_cast<std::size_t>(2 * a + 1)]->setText(
        QString::fromStdString(Format("%.2f", static_cast<double>(g.Scale().ScaleMax[static_cast<std::size_t>(a)]))));
  }
  // ApplyGraphOptions ignores the tree's setting while the graph is maximized, so the choice is
  // not offered then.
  dialog.TreeViewVisibleCheck->setEnabled(!GraphMaximized);
  // The graph tool bar's box is offered while the graph page is the one shown.
  dialog.GraphToolbarVisibleChk->setEnabled(bar && host_.Window && g.isVisibleTo(host_.Window));
  const TGphData& data = model_;
  std::vector<std::int32_t> factors;
  // The ids keep the order of data.CFs, so SelectedCF is the right index into the drop-down's
  // list.
  for (std::uint32_t i = 0; i < data.CFCount(); ++i) factors.push_back(data.CFs[i]->id);
  dialog.BuildCFDropDown(factors, data.SelectedCF);
  dialog.LoadControls();
  // Switched off after LoadControls, so that filling the controls does not count as a change to
  // apply.
  dialog.GraphDialogApply->setEnabled(false);
  dialog.exec();
  // The axis ids change only when collected, so after Cancel the stored ones are written back unchanged.
  if (dialog.SaveDefaultAxesChk->isChecked()) WriteDefaultAxisIds(dialog.Values.DefaultAxisIds);
}

bool TGraphScreen::ApplyGraphOptions(TGraphOptions& dialog) {
  // The graph has to take the values first, because WriteTitlesAndFonts reads titles and fonts
  // back from the graph and not from the dialog.
  ApplyGraphOptions(dialog.Values);
  WriteTitlesAndFonts();
  dialog.GraphDialogApply->setEnabled(false);
  return true;
}

// Gives the default channels when the key cannot be opened, when reading throws or when no axis is
// stored, so the caller needs no error handling.
std::array<ChannelId, TRVGraph::kAxes> TGraphScreen::ReadDefaultAxisIds() {
  std::array<ChannelId, TRVGraph::kAxes> ids = kDefaultAxisChannels;
  Registry reg;
  try {
    if (reg.OpenKeyReadOnly(kGraphKey)) {
      // ids is replaced as a whole, so an exception in the middle of reading leaves the defaults
      // untouched.
      ids = ReadAxisChannels(reg);
      reg.CloseKey();
    }
  } catch (const std::exception&) {
  }
  return ids;
}

// Writes one value for each axis. Stored() gives the integer form that ReadAxisChannels turns back
// with FromStored, under the same names.
void TGraphScreen::WriteDefaultAxisIds(const std::array<ChannelId, TRVGraph::kAxes>& ids) {
  platform::WriteSettings([&ids](Registry& reg) {
    if (!reg.OpenKey(kGraphKey, true)) return;
    for (int n = 0; n < TRVGraph::kAxes; ++n)
      reg.WriteInteger(AxisChannelName(n), ids[static_cast<std::size_t>(n)].Stored());
  });
}

// Called when the options are applied, so titles and fonts are stored at that point. They come
// from the graph being acted on, unlike the values in SaveGraphSettings.
void TGraphScreen::WriteTitlesAndFonts() const {
  const TRVGraph& g = ActingGraph();
  platform::WriteSettings([&](Registry& reg) {
    if (!reg.OpenKey(kGraphKey, true)) return;
    reg.WriteString("TopTitle", g.View().SubTitle.toStdString());
    reg.WriteString("BottomTitle", g.View().BottomTitle.toStdString());
    // Uses the font names and value names that ReadStoredGraphFonts reads with, so the two have to
    // change together.
    for (std::size_t i = 0; i < kGraphFontCount; ++i)
      WriteFontRecord(reg, kGraphFontNames[i], kGraphFontValues, RecordOf(*g.View().Fonts()[i]));
  });
}

// ---------------------------------------------------------------------------
// The graph view's values.

void ReadStoredGraphFonts(std::array<TFontRecord, kGraphFontCount>& fonts) {
  // Each font passed in is its own fallback: a copy goes in as the default while the entry itself
  // receives the result.
  platform::ReadSettings(settingskeys::kGraphKey, [&](const Registry& reg) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
      ReadFontRecord(reg, kGraphFontNames[i], kGraphFontValues, TFontRecord(fonts[i]), fonts[i]);
  });
}

}  // namespace talmik7
