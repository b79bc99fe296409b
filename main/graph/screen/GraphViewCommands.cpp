/*
 * Binds the graph view's commands and connects them to TGraphScreen, which holds the runs, the run
 * list and the graph. Data set calls go on to screen_, and ReInitGraph and SizeRunListColumns also
 * emit a signal so that listeners can follow. For line styles, LineStyleActionExecute publishes
 * the open form in lineStyleForm_, the form's Apply button calls back into ApplyLineStyles, and
 * that method reads the pens through the pointer and writes them to graph and runs.
 * LoadGraphSettings and LocalizeGraphSettings share the record of whether the Japanese face is on
 * and which fonts come back after it.
 */
#include "graph/screen/GraphViewCommands.h"

#include <QAction>
#include <QComboBox>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "QtText.h"
#include "Resource.h"
#include "command/CommandTable.h"
#include "graph/model/GphData.h"
#include "graph/model/GraphViewSettings.h"
#include "graph/screen/LineStyleForm.h"
#include "graph/view/RunListView.h"
#include "vcl/FontRecord.h"
#include "vcl/Fonts.h"
#include "vcl/RunSearchHost.h"
#include "vcl/ShellDialogs.h"

namespace talmik7::shell {

namespace {

// The line style form filled from the graph's slots and runs, as the line
// style command shows it.
class TLineStyleDialog final : public TLineStyleChoices, public TLineStyleApply {
 public:
  // The form receives this object before screen_ and apply_ are constructed. That works because
  // its constructor only stores the reference; the first call through it comes from the Apply
  // button.
  TLineStyleDialog(QWidget* owner, TGraphScreen& screen) : form_(owner, *this), screen_(screen) {}

  // Valid once FillLists has made the rows; at() throws std::out_of_range for a slot without one.
  // The front pen is a side's whole choice, as Execute asks for one pen per side.
  TPen LeftPen(int slot) const override { return form_.LeftPens.at(static_cast<std::size_t>(slot)).front(); }
  TPen RightPen(int slot) const override { return form_.RightPens.at(static_cast<std::size_t>(slot)).front(); }

  bool Execute(const std::function<bool()>& apply) override {
    apply_ = apply;
    TRVGraph& graph = screen_.ActingGraph();
    const TGphData& data = screen_.Model();
    form_.SlotCount = TRVGraph::kSlots;
    form_.SlotNames.clear();
    for (int s = 0; s < TRVGraph::kSlots; ++s) form_.SlotNames << QString::fromStdString(StrId(1263, "None"));
    for (const auto& run : data.Runs) {
      // A null run gets kSlots, one past the last slot, so the test below skips it. The comparison
      // is unsigned and drops larger values too. When two runs share a slot, the later one gives
      // the name.
      const std::uint32_t slot = run ? run->Pens[0].Color : TRVGraph::kSlots;
      if (slot < static_cast<std::uint32_t>(TRVGraph::kSlots))
        form_.SlotNames[static_cast<int>(slot)] = QString::fromStdString(run->FileName);
    }
    // Two lines make one pen per side in CreatePens. The slot count, names and line count must be
    // set before FillLists, which sizes combo and pens from them, and the pens can be filled only
    // after it.
    form_.LineCount = 2;
    form_.FillLists();
    // The slot of the run selected in the run list.
    int slot = 0;
    if (QTreeWidget* list = &screen_.ActingList()) {
      const QList<QTreeWidgetItem*> chosen = list->selectedItems();
      const int row = chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.front());
      if (row >= 0 && row < data.NumRuns())
        slot = static_cast<int>(data.Runs[static_cast<std::size_t>(row)]->Pens[0].Color);
    }
    // All Axes sits at index kSlots, so the clamp keeps the opening choice on a real slot.
    form_.RunCombo->setCurrentIndex(std::clamp(slot, 0, TRVGraph::kSlots - 1));
    for (int s = 0; s < TRVGraph::kSlots; ++s) {
      const auto i = static_cast<std::size_t>(s);
      graph.DipPen(s, 0, &form_.LeftPens[i][0]);
      graph.DipPen(s, 1, &form_.RightPens[i][0]);
      // Colors holds four blocks of 12: current left, current right, default left, default right.
      // Slot 2 uses entries 2, 14, 26 and 38.
      form_.Colors[i] = graph.GetLineColor(s, 0);
      form_.Colors[12 + i] = graph.GetLineColor(s, 1);
      form_.Colors[24 + i] = graph.GetDefaultColor(s, 0);
      form_.Colors[36 + i] = graph.GetDefaultColor(s, 1);
    }
    // Still needed after setCurrentIndex: a redraw from there used the black pens of CreatePens,
    // and setting index 0 again emits no signal.
    form_.UpdateExamples();
    form_.exec();
    return form_.Accepted;
  }

  // Without a callback this is false, and the form leaves its Apply button enabled.
  bool ApplyLineStyles() override { return apply_ && apply_(); }

 private:
  TLineStyleForm form_;
  TGraphScreen& screen_;
  std::function<bool()> apply_;
};

// The run search's loads go to the graph.
class TRunSearchToGraph final : public runfiles::TRunSearchHost {
 public:
  explicit TRunSearchToGraph(TGraphViewCommands& view) : view_(view) {}
  void LoadFoundRun(const std::string& path) override { view_.AddRunToGraph(path); }
  void FoundRunsLoaded() override { view_.RefreshGraph(); }

 private:
  TGraphViewCommands& view_;
};

}  // namespace

std::unique_ptr<TLineStyleChoices> MakeLineStyleDialog(QWidget* owner, TGraphScreen& screen) {
  return std::make_unique<TLineStyleDialog>(owner, screen);
}

TGraphViewCommands::TGraphViewCommands(TGraphViewHost& host, TCommandTable& commands, TGraphScreen::THost lent,
                                       QObject* owner)
    : QObject(owner), host_(host), commands_(commands) {
  lent.Commands = &commands;
  // Read out first, because lent is moved from in the same argument list and the order of
  // evaluating arguments is not fixed.
  QWidget* listSplitter = lent.ListSplitter;
  screen_ = new TGraphScreen(listSplitter, listSplitter, host, std::move(lent));

  const struct {
    TCommand id;
    void (*handler)(TGraphViewCommands&);
  } rows[] = {
      {TCommand::RemoveAllRuns, [](TGraphViewCommands& v) { v.RemoveAllRuns(); }},
      {TCommand::LineStyleAction, [](TGraphViewCommands& v) { v.LineStyleActionExecute(); }},
  };
  // The handler pointer is copied into the lambda, since rows ends with the constructor while the
  // bindings stay.
  for (const auto& row : rows) commands.Bind(row.id, [this, h = row.handler] { h(*this); });
  // The run search and the graph tool bar's switch are the graph screen's own.
  const auto onScreen = [this] { return host_.GraphScreenShown(); };
  commands.Bind(
      TCommand::FindRunFile, [this] { FindRunFile(); }, onScreen);
  commands.Bind(
      TCommand::GraphToolBarAction, [this] { GraphToolBarExecute(); }, onScreen);
  // Close All empties the graph; it is offered while the graph holds runs.
  commands.Bind(
      TCommand::CloseAll, [this] { RemoveAllRuns(); }, [this] { return LoadedRunCount() > 0; });
}

TGraphViewCommands::~TGraphViewCommands() = default;

// ---------------------------------------------------------------------------
// The data set.

void TGraphViewCommands::AddRunToGraph(const std::string& path) { screen_->AddRunToGraph(path); }

std::vector<int> TGraphViewCommands::AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport* report) {
  return screen_->AddRunsToGraph(paths, report);
}

std::vector<std::string> TGraphViewCommands::LoadedRuns() const {
  std::vector<std::string> paths;
  for (const auto& run : GraphData().Runs) paths.push_back(run->Path);
  return paths;
}

int TGraphViewCommands::LoadedRunCount() const { return GraphData().NumRuns(); }

TGphData& TGraphViewCommands::GraphData() const { return screen_->Model(); }

void TGraphViewCommands::ReInitGraph() {
  screen_->Graph->ReInit();
  // A further view the command acted on draws the change too.
  if (TRVGraph& acting = screen_->ActingGraph(); &acting != screen_->Graph) acting.ReInit();
  emit GraphReInitialised();
}

void TGraphViewCommands::SizeRunListColumns() {
  screen_->SizeRunListColumns();
  emit RunListColumnsSized();
}

void TGraphViewCommands::RefreshGraph() {
  ReInitGraph();
  SizeRunListColumns();
}

void TGraphViewCommands::GraphRequestData() { screen_->GraphRequestData(nullptr); }

void TGraphViewCommands::RemoveAllRuns() { screen_->RemoveAllRuns(); }

// ---------------------------------------------------------------------------
// Settings.

void TGraphViewCommands::LoadGraphSettings() {
  screen_->LoadGraphSettings();
  // Started in Japanese, the settings gave the graph the Japanese face.
  graphFontsJapanese_ = GetLangOffset() == LangOffset::Japanese;
  // Fonts saved before this load no longer match the settings, so a later switch away from
  // Japanese must not bring them back.
  latinGraphFonts_.clear();
}

// Works on a copy of the view: Fonts() points into that copy, and the graph sees nothing until
// SetView. A change between two languages other than Japanese leaves the fonts alone and only
// loads the label texts again.
void TGraphViewCommands::LocalizeGraphSettings() {
  TRVGraph& g = *screen_->Graph;
  TGraphViewState view = g.View();
  const std::array<TGraphFont*, kGraphFontCount> fonts = view.Fonts();
  if (QFont japanese; LanguageFormFont(japanese, kJapaneseFormFont)) {
    // The graph's texts in the Japanese font; the fonts chosen before come back with another language.
    if (!graphFontsJapanese_) {
      // Saved on the first switch only; a repeated call while still Japanese would store the
      // Japanese face as the font to come back.
      latinGraphFonts_.clear();
      for (const TGraphFont* f : fonts) latinGraphFonts_.push_back(f->Font);
    }
    for (TGraphFont* f : fonts) f->Font = japanese;
    graphFontsJapanese_ = true;
  } else if (graphFontsJapanese_) {
    // A full set means the switch to Japanese came after the settings were loaded, so each font
    // returns by its position.
    if (latinGraphFonts_.size() == fonts.size()) {
      for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i]->Font = latinGraphFonts_[i];
    } else {
      // Started in Japanese: the factory fonts with the stored ones over them.
      std::array<TFontRecord, kGraphFontCount> factory{};
      for (std::size_t i = 0; i < fonts.size(); ++i) {
        factory[i].Name = "Verdana";
        factory[i].Bold = true;
        factory[i].Size = fonts[i] == &view.AxisBtnFont ? -11 : -10;
      }
      ReadStoredGraphFonts(factory);
      for (std::size_t i = 0; i < fonts.size(); ++i) {
        const TFontRecord& a = factory[i];
        fonts[i]->Font = MakeFont(Q(a.Name), a.Size, 0, a.Bold, a.Italic, a.Underline);
        fonts[i]->Font.setStrikeOut(a.StrikeOut);
      }
    }
    latinGraphFonts_.clear();
    graphFontsJapanese_ = false;
  }
  g.SetView(view);
  screen_->LoadLabelStrings(&g.GetData()->LabelStrings, TRVGraph::kLabelStringCount);
}

// ---------------------------------------------------------------------------
// Commands.

void TGraphViewCommands::FindRunFile() {
  TRunSearchToGraph toGraph(*this);
  host_.Dialogs().ShowRunSearch(&host_.Window(), toGraph, host_.RunSearchFolder());
}

void TGraphViewCommands::FontSizeExecute() {
  const QFont& font = screen_->Graph->View().CursorFont.Font;
  // pixelSize() is -1 for a font set in points, and the point size is used then. The three tests
  // below cover each size once, so exactly one item is checked: 10 is small, 12 medium, 14 large.
  const int s = std::abs(font.pixelSize() > 0 ? font.pixelSize() : font.pointSize());
  commands_.Action(TCommand::CrsrSmall)->setChecked(s <= 10);
  commands_.Action(TCommand::CrsrMedium)->setChecked(s >= 12 && s <= 13);
  commands_.Action(TCommand::CrsrLarge)->setChecked(s == 11 || s >= 14);
}

void TGraphViewCommands::GraphToolBarExecute() {
  host_.ShowGraphToolBar(commands_.Action(TCommand::GraphToolBarAction)->isChecked());
}

// Accepted choices are applied once more, which takes in edits made after the last Apply;
// otherwise the looks saved here are put back.
void TGraphViewCommands::LineStyleActionExecute() {
  std::unique_ptr<TLineStyleChoices> form = host_.Dialogs().MakeLineStyleForm(&host_.Window(), *screen_);
  if (!form) return;
  // Must be set before Execute: the callback runs while the form is open, and ApplyLineStyles
  // returns false without it.
  lineStyleForm_ = form.get();
  // What Cancel puts back: every slot's colours and styles and the runs' pen styles.
  TRVGraph& graph = screen_->ActingGraph();
  const auto colours = graph.GetData()->LineColors;
  const auto styles = graph.GetData()->LineStyles;
  std::vector<std::array<TPen, 6>> pens;
  // A null run still gets a blank entry, so pens[r] stays in step with Runs[r] for the restore
  // below.
  for (const auto& run : GraphData().Runs) pens.push_back(run ? run->Pens : std::array<TPen, 6>{});
  if (form->Execute([this] { return ApplyLineStyles(); })) {
    ApplyLineStyles();
  } else {
    graph.GetData()->SetSlotLooks(colours, styles, &graph);
    for (std::size_t r = 0; r < pens.size() && r < GraphData().Runs.size(); ++r) {
      auto& run = GraphData().Runs[r];
      if (!run) continue;
      for (std::size_t k = 0; k < 6; ++k) {
        // Color is not restored, because in a run's pens it holds the slot.
        run->Pens[k].Style = pens[r][k].Style;
        run->Pens[k].Width = pens[r][k].Width;
      }
    }
  }
  // The form is destroyed when this method returns, so the pointer is cleared first and
  // LineStyleForm() cannot hand out a dead object.
  lineStyleForm_ = nullptr;
  ReInitGraph();
}

bool TGraphViewCommands::ApplyLineStyles() {
  if (!lineStyleForm_) return false;
  TRVGraph& graph = screen_->ActingGraph();
  for (int n = 0; n < TRVGraph::kSlots; ++n) {
    const TPen left = lineStyleForm_->LeftPen(n);
    const TPen right = lineStyleForm_->RightPen(n);
    graph.GetData()->SetSlotLook(n, {static_cast<TColor>(left.Color), static_cast<TColor>(right.Color)},
                                 {static_cast<std::uint8_t>(left.Style), static_cast<std::uint8_t>(right.Style)},
                                 &graph);
    // A run carries its slot in its pens' colour field; the choice of slot n
    // goes to the run that holds slot n.
    for (auto& run : GraphData().Runs) {
      if (!run || run->Pens[1].Color != static_cast<std::uint32_t>(n)) continue;
      for (std::size_t k = 0; k < 6; ++k) {
        // Pens 0, 2 and 4 take the left axis choice, pens 1, 3 and 5 the right.
        const TPen& chosen = k % 2 == 0 ? left : right;
        run->Pens[k].Style = chosen.Style;
        run->Pens[k].Width = chosen.Width;
        run->Pens[k].Color = static_cast<std::uint32_t>(n);
      }
    }
  }
  // The graph shows the choice even when it cannot be stored (the operator is told).
  graph.StoreLineStyles();
  graph.UnselectAll();
  ReInitGraph();
  // True lets the form disable its Apply button.
  return true;
}

}  // namespace talmik7::shell
