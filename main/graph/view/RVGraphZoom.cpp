// The graph control: showing a view of the zoom history, choosing the channel
// of an axis from its button menu, and the gear choice that follows it.
#include <QGuiApplication>
#include <QTreeWidgetItem>
#include <algorithm>

#include "graph/model/GearCheck.h"
#include "graph/model/GraphValues.h"
#include "graph/view/MagBox.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

// The gear ratio column of a run: the selected gear of its X channel.
QString RatioText(const TChannel* x) {
  // "N/A" also stands for a selected index past the end of the ratios, an invalid ratio and a
  // ratio of exactly 1. A ratio of 2.5 reads "2.50".
  if (x && x->Gears && x->Gears->SelectedGear < x->Gears->Ratio.size()) {
    const float ratio = x->Gears->Ratio[x->Gears->SelectedGear];
    if (Valid(ratio) && ratio != 1.0f) return QFormat("%.2F", ratio);
  }
  return QStringLiteral("N/A");
}

// The list column that shows the gear ratio (sub-item 4).
constexpr int kRatioColumn = 5;

}  // namespace

// ---- zoom history ----

void TRVGraph::ShowZoomView(const TRanges& max, const TRanges& min) {
  // Automatic scaling is turned off before the ranges are stored, so whatever that call does to
  // them is overwritten by the view being shown.
  SetAutoScale(false);
  scale_.ScaleMax = max;
  scale_.ScaleMin = min;
  DrawGraph();
}

// ---- the channel of an axis ----

void TRVGraph::SelectChannel(int entry) {
  // Axis 0 is X; a Y axis a uses slot a - 1 of the selections. The method saves the scale on the
  // leaving channels, requests the new data and then works out the new channel's range.
  const int a = std::clamp(AxisButton, 0, kAxes - 1);
  TPanelButton* button = AxisButtons[I(a)];
  // A missing button or an entry outside DistinctIds ends the call before anything is changed.
  if (!button || entry < 0 || entry >= static_cast<int>(Data->DistinctIds.size())) return;
  const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
  if (ctrl && a > 0) return;

  // The comparison must come before SetTag overwrites the old entry.
  bool changed = entry != button->Tag();
  button->SetTag(entry);
  // While RPM is the X channel, picking it again counts as a change, so the gear question in
  // GetRpmGears can come up again. The test needs the old XChannelId, which is replaced further
  // down.
  if (a == 0 && Data->XChannelId == ChannelType::RPM) changed = true;
  if (a > 0) {
    // A channel is on at most one Y axis.
    for (int b = 1; b < kAxes; ++b) {
      // If the entry picked for axis 1 is already on axis 3, axis 3 gets tag 0 and SelectedIds[2]
      // becomes None.
      if (b == a || !AxisButtons[I(b)] || AxisButtons[I(b)]->Tag() != entry) continue;
      AxisButtons[I(b)]->SetTag(0);
      SetAxisCaption(b);
      Data->SelectedIds[I(b - 1)] = ChannelType::None;
    }
  }

  GetPermissions();
  const ChannelId id = Data->DistinctIds[I(entry)];
  if (a == 0) {
    Data->XChannelId = id;
    for (const auto& run : Data->Runs) {
      // The runs still point at the leaving channels here, because validation and the data request
      // come later. Saving the scale after those steps would put it on the wrong channel.
      TChannel* x = run->XChannels.empty() ? nullptr : run->XChannels.front();
      if (!x) continue;
      SavedMax(*x) = SavedXMax(*x) = scale_.ScaleMax[0];
      SavedMin(*x) = SavedXMin(*x) = scale_.ScaleMin[0];
    }
  } else {
    Data->SelectedIds[I(a - 1)] = id;
    for (const auto& run : Data->Runs) {
      TChannel* leaving = run->Selected[I(a - 1)];
      if (!leaving) continue;
      SavedMax(*leaving) = scale_.ScaleMax[I(a)];
      SavedMin(*leaving) = scale_.ScaleMin[I(a)];
      SavedXMax(*leaving) = scale_.ScaleMax[0];
      SavedXMin(*leaving) = scale_.ScaleMin[0];
    }
  }
  // Picking the same entry again has refreshed the saved ranges by now, but it requests no data
  // and draws nothing.
  if (!changed) return;

  ValidateSelections();
  for (int b = 0; b < kAxes; ++b) SetAxisCaption(b);
  ++drawGeneration_;
  if (OnRequestData) OnRequestData(this);

  if (a > 0) {
    bool fixed = false;
    bool first = true;
    // This ends by recalculating the ranges of the runs, so it goes before Min and Max are read
    // below.
    GetRpmGears();
    for (const auto& run : Data->Runs) {
      TChannel* ch = run->Selected[I(a - 1)];
      if (!ch) {
        // Only the first run decides whether there is a range to start from.
        if (first) break;
        continue;
      }
      // A channel never shown has no saved range: its own range stands in.
      const float savedMin = Valid(SavedMin(*ch)) ? SavedMin(*ch) : ch->Min;
      const float savedMax = Valid(SavedMax(*ch)) ? SavedMax(*ch) : ch->Max;
      float& lo = scale_.ScaleMin[I(a)];
      float& hi = scale_.ScaleMax[I(a)];
      // Each bound is treated on its own: a fixed minimum can go with a maximum taken from the
      // saved range.
      if (Valid(FixedMin(*ch))) {
        lo = FixedMin(*ch);
        fixed = true;
      } else {
        // The first run replaces the old scale and later runs widen it. Saved ranges of 10 to 50
        // and 5 to 40 give 5 to 50.
        lo = first || !Valid(lo) ? savedMin : std::min(lo, savedMin);
      }
      if (Valid(FixedMax(*ch))) {
        hi = FixedMax(*ch);
        fixed = true;
      } else {
        hi = first || !Valid(hi) ? savedMax : std::max(hi, savedMax);
      }
      first = false;
    }
    Data->FixedRange[I(a)] = fixed;
    // With manual scaling the plot takes over the new range and the zoom history is updated; with
    // automatic scaling both are left alone here.
    if (!scale_.AutoScaling) {
      scale_.PlotMin[I(a)] = scale_.ScaleMin[I(a)];
      scale_.PlotMax[I(a)] = scale_.ScaleMax[I(a)];
      zoom_.Update();
    }
  } else {
    GetRpmGears();
    for (int r = 0; r < Data->NumRuns(); ++r) {
      TRunData& run = *Data->Runs[I(r)];
      TChannel* x = run.XChannels.empty() ? nullptr : run.XChannels.front();
      if (!x) {
        if (r == 0) break;
        continue;
      }
      // On the X axis a saved pair of 0 and 0 counts as never saved, and the channel's own range
      // is used.
      const bool neverSaved = SavedMax(*x) == 0 && SavedMin(*x) == 0;
      const float savedMax = Valid(SavedMax(*x)) && !neverSaved ? SavedMax(*x) : x->Max;
      const float savedMin = Valid(SavedMin(*x)) && !neverSaved ? SavedMin(*x) : x->Min;
      if (r == 0) {
        scale_.ScaleMax[0] = savedMax;
        scale_.ScaleMin[0] = savedMin;
      } else {
        if (neverSaved) Data->CalcRunRanges(r);
        const float xMax = Valid(SavedXMax(*x)) && !neverSaved ? SavedXMax(*x) : x->Max;
        const float xMin = Valid(SavedXMin(*x)) && !neverSaved ? SavedXMin(*x) : x->Min;
        if (xMax > scale_.ScaleMax[0]) scale_.ScaleMax[0] = savedMax;
        if (xMin < scale_.ScaleMin[0]) scale_.ScaleMin[0] = savedMin;
      }
      // The selected gear may have just changed, so the ratio text is written again. The list is
      // optional and may have fewer rows than there are runs.
      if (ListView && r < ListView->RowCount()) {
        QTreeWidgetItem* row = ListView->Row(r);
        if (row->columnCount() > 4) row->setText(kRatioColumn, RatioText(x));
      }
    }
    if (!scale_.AutoScaling) {
      scale_.PlotMin[0] = scale_.ScaleMin[0];
      scale_.PlotMax[0] = scale_.ScaleMax[0];
      zoom_.Update();
    }
  }
  if (QMBox) QMBox->Redraw();
  DrawGraph();
  DoLVIcons();
}

// ---- gears ----

bool TRVGraph::HasSeveralGears() const {
  // Looks only at the runs shown and their first six selected channels. A gear table with a single
  // entry offers no choice and does not count.
  for (int r = 0; r < scale_.RunsShown && r < Data->NumRuns(); ++r) {
    const TRunData& run = *Data->Runs[I(r)];
    for (int k = 0; k < 6; ++k) {
      const TChannel* ch = run.Selected[I(k)];
      if (ch && ch->Gears && ch->Gears->Count > 1) return true;
    }
  }
  return false;
}

void TRVGraph::GetRpmGears() {
  // The dialog appears only when there is something to choose. If it is not accepted, the selected
  // gears stay as they were.
  if (HasSeveralGears()) {
    TGearCheck check(this, Data);
    QStringList texts;
    // Texts 23 to 27 run from "Select Gear Ratios" to "OK" in the defaults. A missing one is
    // passed as an empty string, so the others keep their places.
    for (int n = 23; n <= 27; ++n) texts << (n < Data->LabelStrings.size() ? Data->LabelStrings.at(n) : QString());
    check.SetTexts(texts);
    if (check.Execute()) {
      // The answer is stored for the runs in Data, not just those shown, by run number and
      // position among the run's X channels. Channels without gears are passed over.
      for (int r = 0; r < Data->NumRuns(); ++r) {
        TRunData& run = *Data->Runs[I(r)];
        for (std::size_t j = 0; j < run.XChannels.size(); ++j) {
          TChannel* x = run.XChannels[j];
          if (x && x->Gears) x->Gears->SelectedGear = static_cast<std::uint32_t>(check.Chosen(r, static_cast<int>(j)));
        }
      }
      ++drawGeneration_;
    }
  }
  // Runs whether or not the dialog appeared or was accepted; SelectChannel relies on that when it
  // reads the ranges.
  for (int r = 0; r < Data->NumRuns(); ++r) Data->CalcRunRanges(r);
}

}  // namespace talmik7
