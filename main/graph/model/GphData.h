// The set of runs that one graph shows: the run-data library's calculation
// context plus what the graph needs across all runs (the data range of each
// of the seven axes, the smallest span a zoom may produce, the axes whose
// channel brings its own display range) and the notifications by which the
// graph learns that a run was appended or that all runs are about to go.
//
// Axes: 0 is X, 1..6 are Y; stacked graph g has left axis 2g+1 and right axis
// 2g+2. A run's selected slot k is drawn on Y axis k mod 6 + 1.
//
// It is also the document that every view of the graph draws from: the colour
// slots with their line colours and styles, the channel of each axis and the
// label texts. Each view lays it out in a scale of its own (GraphScale.h). Any
// number of views observe it (TGraphObserver): they learn of runs added and
// removed and of changes to what they all draw.
//
// Appending a run (every appender does it this way, through AppendRun or
// LoadAndAppendRun): refuse when 12 runs are held; load the run; store it
// last; give it the lowest free colour slot; tell the observers with the
// appender as sender (the screen's graph asks its owner for the
// calculation); compute the new run's ranges.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "vcl/Colors.h"

namespace talmik7 {

// A notification with its sender, like the class library's notify events.
using TNotifyEvent = std::function<void(void* sender)>;

// The graph's names for channel fields that the run-data model keeps in its
// limit pairs: the display range a channel brings (air/fuel: 10..18; minus and
// plus infinity: none) and the range the channel was last shown with.
inline float& FixedMin(TChannel& c) { return c.LimitPairs[2].Low; }
inline float& FixedMax(TChannel& c) { return c.LimitPairs[2].High; }
inline float& SavedMax(TChannel& c) { return c.LimitPairs[0].Low; }
inline float& SavedMin(TChannel& c) { return c.LimitPairs[0].High; }
inline float& SavedXMax(TChannel& c) { return c.LimitPairs[1].Low; }
inline float& SavedXMin(TChannel& c) { return c.LimitPairs[1].High; }
// The smallest span a channel asks for: its point spacing, which the
// calculation leaves at 0 unless it stored the run's time step there.
inline float MinDelta(const TChannel& c) { return static_cast<float>(c.PointSpacing); }

// A channel's name as the axes show it: the set's name of its channel in the
// language in use (a second channel of a kind numbered " - 2"), the run's own
// name for a channel the set does not list.
std::string ChannelDisplayName(const TDllData& data, const TChannel& ch);

// A view of the set. Each is told, in the order the views were added, of what
// changes for all of them; a view may stop observing from inside a call.
class TGraphObserver {
 public:
  // A run was appended (it is the last one and has its colour slot).
  virtual void RunAdded(void* sender) = 0;
  // Run n is about to go (it still exists) / went (the later runs moved down).
  virtual void RunRemoving(int n) = 0;
  virtual void RunRemoved(int n) = 0;
  // Every run is about to go.
  virtual void RunsClearing(void* sender) = 0;
  // What every view draws from (colours, styles, axis channels, label texts)
  // was changed by `by` (a view or the set's owner).
  virtual void DocumentChanged(const void* by) = 0;

 protected:
  ~TGraphObserver() = default;
};

class TGphData : public TDllData {
 public:
  // LoadAndAppendRun's result when the set already holds kMaxRuns runs.
  static constexpr int kRunLimitReached = -1;

  TGphData();
  ~TGphData() override;

  // Largest and smallest value of each axis over all runs (CalcAxisRanges).
  std::array<float, kAxes> AxisMax{};
  std::array<float, kAxes> AxisMin{};
  // Smallest X or Y range that zooming, panning and grid drawing may produce.
  float MinSpan = 0.0f;
  // Per Y axis (1..6): the channel on it brings its own display range.
  std::array<bool, kAxes> FixedRange{};

  // Run count. SetNumRuns can only drop runs from the end (destroying them);
  // a larger count than the runs held changes nothing.
  int NumRuns() const { return static_cast<int>(RunCount()); }
  void SetNumRuns(int n);
  int GetNumRuns() const { return NumRuns(); }
  // A run's channel count, 0 without such a run. SetNumChan resizes the
  // run's channel list (dropping the selection and X list).
  int NumChan(int run) const;
  void SetNumChan(int run, int n);
  // A channel's point count, 0 without such a channel. SetNumPoints never
  // sets more points than the channel holds values.
  int NumPoints(int run, int channel) const;
  void SetNumPoints(int run, int channel, int n);

  // AxisMax[k] / AxisMin[k]; 0 for k outside 0..6.
  float GetAxisMax(int k) const;
  float GetAxisMin(int k) const;

  // Recomputes AxisMax, AxisMin and MinSpan over all runs' selected channels.
  // An axis without data spans 0..100; MinSpan falls back to 0.01.
  void CalcAxisRanges();
  // Recomputes the Y and X ranges of every selected channel of one run over
  // the points of its selected gear. The second argument has no effect.
  void CalcRunRanges(int run, bool showNegative = false);

  // Pen k (0..5) of a run: its line on Y axis k+1; the colour field holds the
  // run's colour slot. Null for k >= 6 or a run index out of range.
  TPen* GetRunPen(int run, int k);
  // A channel's axis (0 X, 1..6 Y, -1 not drawn); -1 without such a channel.
  int GetChannelAxis(int run, int channel) const;
  // k 1..6: some channel of some run is on axis k; k 0: some Y axis is in use.
  bool IsAxisUsed(int k) const;

  // Destroys run n and moves the later runs down, freeing its colour slot;
  // the views are told before and after. False (nothing changes, nobody is
  // told) for an index out of range or an empty entry.
  bool DeleteRun(int n);
  // Tells the views while the runs still exist, then destroys them all and
  // frees every colour slot.
  void ClearRuns();

  // Appends a loaded run: false (the run is destroyed) when the set is full.
  // On success gives it a colour slot, tells the views with `sender`, then
  // CalcRunRanges for it.
  bool AppendRun(std::unique_ptr<TRunData> run, void* sender);
  // Loads the run file with the set's units and appends it. Returns
  // kRunLimitReached without loading when the set is full; otherwise the
  // loader's result: low byte 0 when the run was appended, else the set is
  // unchanged.
  int LoadAndAppendRun(const std::string& path, void* sender, std::uint8_t cleanRpm = 1);
  // LoadAndAppendRun for each path in turn, with the files loaded several at
  // once (LoadRunFiles): the same runs appended in the same order, the same
  // result for each path, and no file loaded that the set had no room for.
  std::vector<int> LoadAndAppendRuns(const std::vector<std::string>& paths, void* sender, std::uint8_t cleanRpm = 1);
  // Appends runs loaded elsewhere (runs[k] with its loader's result
  // loaded[k]) as LoadAndAppendRuns would have: the same result for each,
  // kRunLimitReached for a loaded run the set had no room for (destroyed).
  std::vector<int> AppendLoadedRuns(std::vector<std::unique_ptr<TRunData>> runs,
                                    const std::vector<std::uint16_t>& loaded, void* sender);

  // A set without runs that calculates as this one does: its units,
  // correction factors, smoothing and selected channels copied. Runs loaded
  // and calculated in it on another thread keep their computed values when
  // they are appended here (the calculation finds them current).
  std::unique_ptr<TDllData> CalculationCopy() const;

  static bool ValidFloat(float x);

  // ---- the views ----
  // Adding a view twice or removing one never added changes nothing.
  void AddObserver(TGraphObserver* view);
  void RemoveObserver(TGraphObserver* view);
  int ObserverCount() const { return static_cast<int>(observers_.size()); }
  // Tells every view that `by` changed what they all draw from.
  void NotifyChanged(const void* by);

  // ---- what every view draws from ----
  // Colour slots: each run takes the lowest free one of 12 line appearances
  // when it is appended; its pens carry the slot number in their colour field
  // and LineColors/LineStyles give the real colour and style per slot and
  // side (side 0: lines on left axes, side 1: lines on right axes).
  static constexpr int kSlots = kMaxRuns;
  std::array<std::array<TColor, 2>, kSlots> DefaultColors{};
  std::array<std::array<TColor, 2>, kSlots> LineColors{};
  std::array<std::array<std::uint8_t, 2>, kSlots> LineStyles{};
  // The built-in colours of the slots as the default ones (a set starts with
  // them as its line colours too).
  void SetDefaultColors();
  bool ColorAvailable(int slot) const {
    return slot >= 0 && slot < kSlots && colorSlotFree_[static_cast<std::size_t>(slot)];
  }
  // Shown run n (of the first `shown`) takes slot n; the free slots follow,
  // so the next run takes a slot no shown run uses.
  void DealColorSlotsInOrder(int shown);
  // The channel id of each axis, X first.
  std::array<ChannelId, kAxes> AxisChannels{};
  // The graph's texts as the set's state gives them now, in the language in
  // use: the selected correction factor's short name ("NONE" without one),
  // the main title, then the texts 1901 on; `count` in all.
  static constexpr int kLabelTextCount = 28;
  QStringList LabelTexts(int count = kLabelTextCount) const;
  // The texts as the views last loaded them (LoadStrings) and the three
  // stacked graphs' labels.
  QStringList LabelStrings;
  std::array<QString, 3> IDLabels;

  // ---- changing what every view draws from ----
  // Each stores its values and, when any of them differs from what was held,
  // tells every view (DocumentChanged) that `by` changed the set; the same
  // values tell nobody.
  using TSlotColors = std::array<std::array<TColor, 2>, kSlots>;
  using TSlotStyles = std::array<std::array<std::uint8_t, 2>, kSlots>;
  void SetSlotLooks(const TSlotColors& colors, const TSlotStyles& styles, const void* by);
  // One slot's colours and styles, left then right; a slot out of range
  // changes nothing.
  void SetSlotLook(int slot, std::array<TColor, 2> colors, std::array<std::uint8_t, 2> styles, const void* by);
  // The channel id of each axis, X first: also the set's X channel and
  // selected Y channels.
  void SetAxisChannels(const std::array<ChannelId, kAxes>& ids, const void* by);
  // Stacked graph n's label (n 0..2; others change nothing).
  void SetIDLabel(int n, const QString& text, const void* by);

 private:
  std::vector<TGraphObserver*> observers_;
  std::array<bool, kSlots> colorSlotFree_{};
  // Gives the run the lowest free colour slot, with the slot's line styles.
  void TakeColorSlot(TRunData& run);
  // Calls `tell` for each view observing now, in order; views removed on the
  // way are skipped.
  template <class F>
  void Tell(F tell);
  TChannel* Channel(int run, int channel) const;
};

}  // namespace talmik7
