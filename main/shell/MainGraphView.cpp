// TMain's smaller graph-view actions: the status bar hints, the run search
// entry, the cursor font's check marks and the line style editor with the
// registry values that keep the chosen colours and styles.
#include <QAction>
#include <QComboBox>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "Main.h"
#include "QKStatusBar.h"
#include "runfiles/RunSearchForm.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/LineStyleForm.h"
#include "runfiles/QKTreeView.h"
#include "vcl/Colors.h"

namespace talmik7::shell {

using platform::Registry;

// Borrowed, not owned: LineStyleActionExecute points it at its dialog for as long as the dialog
// runs and clears it afterwards. ApplyLineStyles reads the chosen pens through it and refuses to
// work while it is null.
TLineStyleChoices* TMain::LineStyleForm = nullptr;

namespace {

// The line style form filled from the graph's slots and runs, as the line
// style command shows it.
class TLineStyleDialog final : public TLineStyleChoices, public TLineStyleApply {
 public:
  // The form gets this object as its TLineStyleApply. Until Execute has stored a callback,
  // ApplyLineStyles answers false.
  explicit TLineStyleDialog(TMain& owner) : form_(&owner, *this) {}

  // The first pen of a slot is the one Execute fills through DipPen, so before Execute this is
  // only the form's initial pen. A slot outside the array makes at() throw.
  TPen LeftPen(int slot) const override { return form_.LeftPens.at(static_cast<std::size_t>(slot)).front(); }
  TPen RightPen(int slot) const override { return form_.RightPens.at(static_cast<std::size_t>(slot)).front(); }

  // Loads the form from the graph, runs it modally and returns its Accepted flag. The callback is
  // stored first, because the form can ask for an apply while exec is still running.
  bool Execute(TMain& owner, const std::function<bool()>& apply) override {
    apply_ = apply;
    TRVGraph& graph = *owner.GraphScreen->Graph;
    const TGphData& data = *graph.GetData();
    form_.SlotCount = TRVGraph::kSlots;
    form_.SlotNames.clear();
    for (int s = 0; s < TRVGraph::kSlots; ++s) form_.SlotNames << QString::fromStdString(StrId(1263, "None"));
    for (const auto& run : data.Runs) {
      // A run's slot number is kept in its pens' Color field. A null run is given kSlots, one past
      // the last slot, so the range test below drops it. When two runs share a slot, the later
      // one's name stays.
      const std::uint32_t slot = run ? run->Pens[0].Color : TRVGraph::kSlots;
      if (slot < static_cast<std::uint32_t>(TRVGraph::kSlots))
        form_.SlotNames[static_cast<int>(slot)] = QString::fromStdString(run->FileName);
    }
    form_.LineCount = 2;
    form_.FillLists();
    // The slot of the run selected in the run list.
    int slot = 0;
    if (owner.ListView1) {
      // Without a selection, or with a selected item that is not at the top level, row is -1 and
      // slot 0 stays chosen. The row is used directly as an index into data.Runs, so the list and
      // the runs must keep the same order.
      const QList<QTreeWidgetItem*> chosen = owner.ListView1->selectedItems();
      const int row = chosen.isEmpty() ? -1 : owner.ListView1->indexOfTopLevelItem(chosen.front());
      if (row >= 0 && row < data.NumRuns()) slot = static_cast<int>(data.Runs[static_cast<std::size_t>(row)]->Pens[0].Color);
    }
    // Color can hold any 32-bit number: one above the range selects the last slot, and one that
    // turns negative in the cast selects slot 0.
    form_.RunCombo->setCurrentIndex(std::clamp(slot, 0, TRVGraph::kSlots - 1));
    for (int s = 0; s < TRVGraph::kSlots; ++s) {
      const auto i = static_cast<std::size_t>(s);
      graph.DipPen(s, 0, &form_.LeftPens[i][0]);
      graph.DipPen(s, 1, &form_.RightPens[i][0]);
      // Colors is laid out in blocks of 12: left line colours, right line colours, left defaults,
      // right defaults. Slot 3 therefore fills entries 3, 15, 27 and 39.
      form_.Colors[i] = graph.GetLineColor(s, 0);
      form_.Colors[12 + i] = graph.GetLineColor(s, 1);
      form_.Colors[24 + i] = graph.GetDefaultColor(s, 0);
      form_.Colors[36 + i] = graph.GetDefaultColor(s, 1);
    }
    // The examples are updated only after the pens and colours are in place, just before the form
    // is shown.
    form_.UpdateExamples();
    form_.exec();
    return form_.Accepted;
  }

  // Testing apply_ first matters, since calling an empty std::function throws.
  bool ApplyLineStyles() override { return apply_ && apply_(); }

 private:
  TLineStyleForm form_;
  std::function<bool()> apply_;
};

}  // namespace

std::unique_ptr<TLineStyleChoices> MakeLineStyleDialog(TMain& owner) {
  return std::make_unique<TLineStyleDialog>(owner);
}

// Panel rectangles are relative to the status bar while pos is relative to the main window, so
// each rectangle is shifted by the bar's origin. With the bar at (0, 700), a panel starting at
// (120, 0) is tested from (120, 700). The first panel hit wins; on a miss, hint keeps its old
// text.
void TMain::QKStatusBarPanelHint(const QPoint& pos, QString& hint, bool& show) const {
  const QPoint barOrigin = QKStatusBar->mapTo(this, QPoint(0, 0));
  const auto& panels = QKStatusBar->Panels();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (QKStatusBar->GetPanelRect(static_cast<int>(i)).translated(barOrigin).contains(pos)) {
      hint = panels[i].Text;
      show = true;
      return;
    }
  }
  show = false;
}

void TMain::UpdateFormEntries() {
  Action(TCommand::FindRunFile)->setEnabled(true);
  Action(TCommand::LineStyleAction)->setEnabled(true);
}

namespace {

// The search window's loads go to the graph through the main window.
class RunSearchHost : public runfiles::TRunSearchHost {
 public:
  explicit RunSearchHost(TMain& main) : main_(main) {}
  // Adding a run and redrawing are separate calls, so a batch of found runs needs just one
  // refresh, in FoundRunsLoaded.
  void LoadFoundRun(const std::string& path) override { main_.AddRunToGraph(path); }
  void FoundRunsLoaded() override { main_.RefreshGraph(); }

 private:
  TMain& main_;
};

}  // namespace

// Of the three values read back, only the start folder is used here. The host lives on this stack
// frame, so ShowRunSearch must be done with it when it returns.
void TMain::FindRunFile1Click() {
  RunSearchHost host(*this);
  std::string startFolder;
  bool mapped = false;
  std::string mappedName;
  LoadTreeExpansion(startFolder, mapped, mappedName);
  Dialogs->ShowRunSearch(this, host, startFolder);
}

void TMain::FontSizeExecute() {
  const QFont& font = GraphScreen->Graph->CursorFont.Font;
  // Qt reports a pixel size of -1 for a font set in points, hence the fall back to the point size.
  // Every size sets exactly one of the three marks: 9 gives Small, 12 Medium and 14 Large.
  const int s = std::abs(font.pixelSize() > 0 ? font.pixelSize() : font.pointSize());
  Action(TCommand::CrsrSmall)->setChecked(s <= 10);
  Action(TCommand::CrsrMedium)->setChecked(s >= 12 && s <= 13);
  Action(TCommand::CrsrLarge)->setChecked(s == 11 || s >= 14);
}

void TMain::LineStyleActionExecute() {
  std::unique_ptr<TLineStyleChoices> form = Dialogs->MakeLineStyleForm(*this);
  if (!form) return;
  // This has to be set before Execute, because the callback passed there runs ApplyLineStyles
  // while the dialog is still open.
  LineStyleForm = form.get();
  // What Cancel puts back: every slot's colours and styles and the runs' pen styles.
  TRVGraph& graph = *GraphScreen->Graph;
  const auto colours = graph.LineColors;
  const auto styles = graph.LineStyles;
  std::vector<std::array<TPen, 6>> pens;
  // A null run still gets an entry of default pens, so that index r means the same run here and in
  // the restore loop.
  for (const auto& run : GraphData().Runs) pens.push_back(run ? run->Pens : std::array<TPen, 6>{});
  if (form->Execute(*this, [this] { return ApplyLineStyles(); })) {
    ApplyLineStyles();
  } else {
    graph.LineColors = colours;
    graph.LineStyles = styles;
    // Both sizes are checked, so a run list that changed length while the dialog was open is not
    // indexed past its end.
    for (std::size_t r = 0; r < pens.size() && r < GraphData().Runs.size(); ++r) {
      auto& run = GraphData().Runs[r];
      if (!run) continue;
      for (std::size_t k = 0; k < 6; ++k) {
        run->Pens[k].Style = pens[r][k].Style;
        run->Pens[k].Width = pens[r][k].Width;
      }
    }
  }
  // The form is destroyed when this method returns, so the shared pointer must be cleared before
  // then.
  LineStyleForm = nullptr;
  ReInitGraph();
}

// Copies the 12 slots' choices from the open form to the graph's tables and the runs' pens, then
// stores them. The result true means that the graph has the choice, not that the registry took it.
bool TMain::ApplyLineStyles() {
  if (!LineStyleForm) return false;
  TRVGraph& graph = *GraphScreen->Graph;
  for (int n = 0; n < 12; ++n) {
    const std::size_t slot = static_cast<std::size_t>(n);
    const TPen left = LineStyleForm->LeftPen(n);
    const TPen right = LineStyleForm->RightPen(n);
    graph.LineColors[slot] = {static_cast<TColor>(left.Color), static_cast<TColor>(right.Color)};
    graph.LineStyles[slot] = {static_cast<std::uint8_t>(left.Style), static_cast<std::uint8_t>(right.Style)};
    // A run carries its slot in its pens' colour field; the choice of slot n
    // goes to the run that holds slot n.
    for (auto& run : GraphData().Runs) {
      // Matching runs get n written back as their colour, so they still hold slot n and no later
      // pass of the outer loop picks them up again.
      if (!run || run->Pens[1].Color != static_cast<std::uint32_t>(n)) continue;
      for (std::size_t k = 0; k < 6; ++k) {
        // Pens alternate between the axes: 0, 2 and 4 take the left pen, 1, 3 and 5 the right one.
        const TPen& chosen = k % 2 == 0 ? left : right;
        run->Pens[k].Style = chosen.Style;
        run->Pens[k].Width = chosen.Width;
        run->Pens[k].Color = static_cast<std::uint32_t>(n);
      }
    }
  }
  // The graph shows the choice even when it cannot be stored (the operator is told).
  platform::WriteSettings([&graph](Registry& reg) {
    if (!reg.OpenKey(kGraphKey, true)) return;
    for (int n = 0; n < 12; ++n) {
      const std::size_t slot = static_cast<std::size_t>(n);
      const std::string id = std::to_string(n);
      // The suffix gives the side: for slot 3, DColor3-1 is the left colour and DColor3-2 the
      // right one. The values come from the graph's tables, which is why the loop above has to run
      // first.
      reg.WriteString("DColor" + id + "-1", ColorToString(graph.LineColors[slot][0]));
      reg.WriteString("DColor" + id + "-2", ColorToString(graph.LineColors[slot][1]));
      reg.WriteInteger("DStyle" + id + "-1", graph.LineStyles[slot][0]);
      reg.WriteInteger("DStyle" + id + "-2", graph.LineStyles[slot][1]);
    }
  });
  graph.UnselectAll();
  ReInitGraph();
  return true;
}

}  // namespace talmik7::shell
