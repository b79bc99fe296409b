/*
 * Owns the runs of a graph document and maintains what is derived from them: channel and axis
 * ranges, colour slots and the views to be told of changes. Loaded files become TRunData objects,
 * and the good ones go through AppendRun, which takes ownership, deals a colour slot, tells the
 * observers and works out the run's ranges. CalcRunRanges reduces the selected gear segment to
 * channel extremes, and CalcAxisRanges merges those over all runs, so it has to come after. The
 * setters for looks, axis channels and labels compare first and notify only on a real change.
 */
#include "graph/model/GphData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Resource.h"
#include "Solmet32.h"
#include "graph/model/RunLoading.h"

namespace talmik7 {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// How many X values a channel's XValues holds: the length of the run's
// channel whose values they are; the channel's own count when they belong to
// no channel of the run.
std::size_t XLength(const TRunData& run, const TChannel& ch) {
  // XValues is a bare pointer without a length, so its owner is found by comparing addresses.
  // Empty vectors are passed over because their data() may be null and would match a null XValues.
  for (const auto& c : run.Channels)
    if (c && !c->Values.empty() && c->Values.data() == ch.XValues) return c->Values.size();
  return ch.Count;
}

}  // namespace

// The defaults must be filled before LineColors copies them.
TGphData::TGphData() {
  colorSlotFree_.fill(true);
  SetDefaultColors();
  LineColors = DefaultColors;
}

// The first entry is the selected correction factor's text, or the NONE text when the selection is
// not a valid index. The loop adds count - 1 more after the two fixed entries: a count of 4 loads
// ids 1901 to 1903 and returns five texts.
QStringList TGphData::LabelTexts(int count) const {
  QStringList list;
  if (CFCount() > 0 && SelectedCF >= 0 && static_cast<std::uint32_t>(SelectedCF) < CFCount()) {
    list.append(QString::fromUtf8(GetCFString(CFs[static_cast<std::size_t>(SelectedCF)]->id, 1)));
  } else {
    list.append(QString::fromStdString(StrId(1900, "NONE")));
  }
  list.append(QString::fromStdString(StrId(688, "QUENDAL RESEARCH")));
  for (int id = 1901; id <= 1900 + count - 1; ++id) list.append(QString::fromStdString(LoadStringFromDll(id)));
  return list;
}

void TGphData::SetDefaultColors() {
  static constexpr std::array<TColor, kSlots> kLeft = {0xFF0000, 0x0000FF, 0x008000, 0x800000, 0x000080, 0x008080,
                                                       0xFF00FF, 0x800080, 0x00FF00, 0x808000, 0x0080FF, 0xFFFF00};
  for (std::size_t s = 0; s < kSlots; ++s) {
    // The low byte is red and the third byte blue. Mixing 0xFF0000 gives red and green (0 + 255) /
    // 2 = 127 and blue 255, that is 0xFF7F7F.
    const auto c = static_cast<std::uint32_t>(kLeft[s]);
    const std::uint32_t r = ((c & 0xFF) + 255) / 2, g = (((c >> 8) & 0xFF) + 255) / 2,
                        b = (((c >> 16) & 0xFF) + 255) / 2;
    DefaultColors[s][0] = kLeft[s];
    // The right axes' lines: the colour mixed half with white.
    DefaultColors[s][1] = static_cast<TColor>(r | g << 8 | b << 16);
  }
}

TGphData::~TGphData() = default;

bool TGphData::ValidFloat(float x) { return std::isfinite(x); }

// Shrinks only: an n equal to or above the present number is ignored. The runs cut off are
// destroyed, so pointers to them or their channels become invalid.
void TGphData::SetNumRuns(int n) {
  if (n < 0 || n >= NumRuns()) return;
  Runs.resize(static_cast<std::size_t>(n));
}

int TGphData::NumChan(int run) const {
  if (run < 0 || run >= NumRuns() || !Runs[static_cast<std::size_t>(run)]) return 0;
  return static_cast<int>(Runs[static_cast<std::size_t>(run)]->ChannelCount());
}

void TGphData::SetNumChan(int run, int n) {
  if (run < 0 || run >= NumRuns() || !Runs[static_cast<std::size_t>(run)] || n < 0) return;
  TRunData& r = *Runs[static_cast<std::size_t>(run)];
  if (static_cast<std::uint32_t>(n) != r.ChannelCount()) r.SetChannelCount(static_cast<std::uint32_t>(n));
}

TChannel* TGphData::Channel(int run, int channel) const {
  if (channel < 0 || channel >= NumChan(run)) return nullptr;
  return Runs[static_cast<std::size_t>(run)]->Channels[static_cast<std::size_t>(channel)].get();
}

int TGphData::NumPoints(int run, int channel) const {
  const TChannel* c = Channel(run, channel);
  return c ? static_cast<int>(c->Count) : 0;
}

void TGphData::SetNumPoints(int run, int channel, int n) {
  TChannel* c = Channel(run, channel);
  if (!c || n < 0) return;
  // The count never exceeds the stored values: asking for 800 points where 500 are stored gives
  // 500. The storage itself is not resized.
  c->Count = std::min(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(c->Values.size()));
}

float TGphData::GetAxisMax(int k) const { return k >= 0 && k < kAxes ? AxisMax[static_cast<std::size_t>(k)] : 0.0f; }

float TGphData::GetAxisMin(int k) const { return k >= 0 && k < kAxes ? AxisMin[static_cast<std::size_t>(k)] : 0.0f; }

void TGphData::CalcAxisRanges() {
  // Starting with the maxima at minus infinity and the minima at plus infinity lets the first real
  // value win, and marks an axis that received none.
  MinSpan = kInf;
  AxisMax.fill(-kInf);
  AxisMin.fill(kInf);
  for (const auto& run : Runs) {
    if (!run) continue;
    for (std::size_t k = 0; k < run->Selected.size(); ++k) {
      TChannel* ch = run->Selected[k];
      if (!ch || !ch->XValues) continue;
      // Selected holds its channels in rows of six, one per Y axis; entry 8 lies on axis 8 % 6 + 1
      // = 3. Axis 0 is X and gathers from all of them.
      const std::size_t a = k % 6 + 1;
      // A finite fixed limit replaces the channel's own extreme; the upper and lower ends are
      // decided separately.
      const float hi = ValidFloat(FixedMax(*ch)) ? FixedMax(*ch) : ch->Max;
      const float lo = ValidFloat(FixedMin(*ch)) ? FixedMin(*ch) : ch->Min;
      // Comparisons with NaN are false: a NaN candidate is never taken.
      if (hi > AxisMax[a]) AxisMax[a] = hi;
      if (lo < AxisMin[a]) AxisMin[a] = lo;
      if (ch->XMax > AxisMax[0]) AxisMax[0] = ch->XMax;
      if (ch->XMin < AxisMin[0]) AxisMin[0] = ch->XMin;
      const float delta = MinDelta(*ch);
      if (delta < MinSpan) MinSpan = delta;
    }
  }
  // MinSpan ends up finite and non-zero: 0.01 stands in when no channel supplied a spacing or the
  // smallest was zero.
  if (!ValidFloat(MinSpan) || MinSpan == 0.0f) MinSpan = 0.01f;
  for (int i = 0; i < kAxes; ++i) {
    float& lo = AxisMin[static_cast<std::size_t>(i)];
    float& hi = AxisMax[static_cast<std::size_t>(i)];
    // An axis without data still holds its infinities here and becomes 0..100, as does one whose
    // data is all zero.
    if (!ValidFloat(lo)) lo = 0.0f;
    if (!ValidFloat(hi)) hi = 100.0f;
    if (lo == 0.0f && hi == 0.0f) hi = 100.0f;
  }
}

void TGphData::CalcRunRanges(int runIndex, bool /*showNegative*/) {
  if (runIndex < 0 || runIndex >= NumRuns() || !Runs[static_cast<std::size_t>(runIndex)]) return;
  TRunData& run = *Runs[static_cast<std::size_t>(runIndex)];
  for (TChannel* ch : run.Selected) {
    if (!ch || !ch->Gears || ch->Values.empty() || !ch->XValues) continue;
    const TGears& g = *ch->Gears;
    const std::uint32_t sel = g.SelectedGear;
    // The gear must exist in the count and in both index lists; otherwise the channel keeps the
    // ranges it had.
    if (sel >= g.Count || sel >= g.Start.size() || sel >= g.End.size()) continue;

    float yMax = -kInf, yMin = kInf, xMax = -kInf, xMin = kInf;
    // The model keeps the last point of a gear inclusive.
    const std::size_t n = std::min({static_cast<std::size_t>(ch->Count), ch->Values.size(), XLength(run, *ch)});
    // One past the inclusive end, capped at the points present: an end of 199 gives 200, but only
    // 150 when the channel has 150 points.
    const std::size_t last = std::min(static_cast<std::size_t>(g.End[sel]) + 1, n);
    for (std::size_t p = g.Start[sel]; p < last; ++p) {
      const float y = ch->Values[p];
      const float x = ch->XValues[p];
      // A point counts only when both coordinates are finite, so a gap in Y does not widen the X
      // range either.
      if (!ValidFloat(y) || !ValidFloat(x)) continue;
      yMax = std::max(yMax, y);
      yMin = std::min(yMin, y);
      xMax = std::max(xMax, x);
      xMin = std::min(xMin, x);
    }
    // Infinities left here mean the segment had no usable point. Y then falls back to 0..100, and
    // X to the range of the run's first X channel before 0..100.
    if (!ValidFloat(yMax)) yMax = 100.0f;
    if (!ValidFloat(yMin)) yMin = 0.0f;
    const TChannel* x0 = run.XChannels.empty() ? nullptr : run.XChannels[0];
    if (!ValidFloat(xMax)) xMax = x0 && ValidFloat(x0->Max) ? x0->Max : 100.0f;
    if (!ValidFloat(xMin)) xMin = x0 && ValidFloat(x0->Min) ? x0->Min : 0.0f;

    ch->Max = ValidFloat(FixedMax(*ch)) ? FixedMax(*ch) : yMax;
    ch->Min = ValidFloat(FixedMin(*ch)) ? FixedMin(*ch) : yMin;
    ch->XMax = xMax;
    ch->XMin = xMin;
  }
}

// The pointer leads into the run's own pen array and is good only as long as the run stays in the
// set.
TPen* TGphData::GetRunPen(int run, int k) {
  if (k < 0 || k >= 6 || run < 0 || run >= NumRuns() || !Runs[static_cast<std::size_t>(run)]) return nullptr;
  return &Runs[static_cast<std::size_t>(run)]->Pens[static_cast<std::size_t>(k)];
}

int TGphData::GetChannelAxis(int run, int channel) const {
  const TChannel* c = Channel(run, channel);
  return c ? c->LineIndex : -1;
}

bool TGphData::IsAxisUsed(int k) const {
  if (k < 0 || k >= kAxes) return false;
  for (int r = 0; r < NumRuns(); ++r) {
    for (int c = 0; c < NumChan(r); ++c) {
      const TChannel* ch = Channel(r, c);
      if (!ch) continue;
      // X counts as used as soon as a channel lies on some Y axis; a Y axis needs a channel of its
      // own.
      if (k == 0 ? ch->LineIndex > 0 : ch->LineIndex == k) return true;
    }
  }
  return false;
}

// Calls each view from a copy of the list, since a view may add or remove observers while it is
// told, which would upset iteration over the live one. The lookup in the live list skips a view
// removed in the meantime, which may no longer exist. A view added meanwhile is first told in the
// next round.
template <class F>
void TGphData::Tell(F tell) {
  const std::vector<TGraphObserver*> now = observers_;
  for (TGraphObserver* view : now)
    if (std::find(observers_.begin(), observers_.end(), view) != observers_.end()) tell(*view);
}

void TGphData::AddObserver(TGraphObserver* view) {
  // Refusing duplicates means a view is told once per change, however often it registers.
  if (view && std::find(observers_.begin(), observers_.end(), view) == observers_.end()) observers_.push_back(view);
}

void TGphData::RemoveObserver(TGraphObserver* view) { std::erase(observers_, view); }

void TGphData::NotifyChanged(const void* by) {
  Tell([by](TGraphObserver& v) { v.DocumentChanged(by); });
}

void TGphData::SetSlotLooks(const TSlotColors& colors, const TSlotStyles& styles, const void* by) {
  // Stopping on equal values also keeps a view that writes back what it was just told from
  // starting an endless round of notifications.
  if (colors == LineColors && styles == LineStyles) return;
  LineColors = colors;
  LineStyles = styles;
  NotifyChanged(by);
}

void TGphData::SetSlotLook(int slot, std::array<TColor, 2> colors, std::array<std::uint8_t, 2> styles, const void* by) {
  if (slot < 0 || slot >= kSlots) return;
  // The change is made on copies so that SetSlotLooks can compare them with the present looks and
  // notify once.
  TSlotColors c = LineColors;
  TSlotStyles st = LineStyles;
  c[static_cast<std::size_t>(slot)] = colors;
  st[static_cast<std::size_t>(slot)] = styles;
  SetSlotLooks(c, st, by);
}

void TGphData::SetAxisChannels(const std::array<ChannelId, kAxes>& ids, const void* by) {
  // The same choice is stored twice: whole in AxisChannels, and split into XChannelId and
  // SelectedIds, where entry j belongs to axis j + 1. Both forms are compared, so a difference in
  // either is brought back into line.
  bool same = ids == AxisChannels && XChannelId == ids[0];
  for (std::size_t j = 0; j + 1 < ids.size(); ++j) same = same && SelectedIds[j] == ids[j + 1];
  if (same) return;
  AxisChannels = ids;
  XChannelId = ids[0];
  for (std::size_t j = 0; j + 1 < ids.size(); ++j) SelectedIds[j] = ids[j + 1];
  NotifyChanged(by);
}

void TGphData::SetIDLabel(int n, const QString& text, const void* by) {
  if (n < 0 || n >= static_cast<int>(IDLabels.size()) || IDLabels[static_cast<std::size_t>(n)] == text) return;
  IDLabels[static_cast<std::size_t>(n)] = text;
  NotifyChanged(by);
}

// Gives the run the lowest free slot. Its pens store the slot number, not a colour; pens 0, 2 and
// 4 take the slot's first style, the others its second. When no slot is free the pens stay as they
// are.
void TGphData::TakeColorSlot(TRunData& run) {
  int slot = 0;
  while (slot < kSlots && !colorSlotFree_[static_cast<std::size_t>(slot)]) ++slot;
  if (slot >= kSlots) return;
  const auto s = static_cast<std::size_t>(slot);
  for (int p = 0; p < 6; ++p) {
    TPen& pen = run.Pens[static_cast<std::size_t>(p)];
    pen.Color = static_cast<std::uint32_t>(slot);
    pen.Style = LineStyles[s][static_cast<std::size_t>(p % 2)];
  }
  colorSlotFree_[s] = false;
}

// Renumbers the first runs so that run n holds slot n, up to the number shown, the runs present or
// the slots. Pen styles are left alone.
void TGphData::DealColorSlotsInOrder(int shown) {
  colorSlotFree_.fill(true);
  for (int n = 0; n < shown && n < NumRuns() && n < kSlots; ++n) {
    for (TPen& pen : Runs[static_cast<std::size_t>(n)]->Pens) pen.Color = static_cast<std::uint32_t>(n);
    colorSlotFree_[static_cast<std::size_t>(n)] = false;
  }
}

bool TGphData::DeleteRun(int n) {
  if (n < 0 || n >= NumRuns() || !Runs[static_cast<std::size_t>(n)]) return false;
  // Views hear of the removal twice: first while run n is still there to be let go of, then after
  // the erase, when later runs have moved down by one.
  Tell([n](TGraphObserver& v) { v.RunRemoving(n); });
  // A view may have dropped runs while it was told.
  if (n >= NumRuns() || !Runs[static_cast<std::size_t>(n)]) return false;
  // The slot must be read before the erase destroys the run. The first pen is enough because a
  // run's pens are dealt the same slot.
  const std::uint32_t slot = Runs[static_cast<std::size_t>(n)]->Pens[0].Color;
  Runs.erase(Runs.begin() + n);
  if (slot < static_cast<std::uint32_t>(kSlots)) colorSlotFree_[slot] = true;
  Tell([n](TGraphObserver& v) { v.RunRemoved(n); });
  return true;
}

void TGphData::ClearRuns() {
  // Views are told while the runs still exist, so that they can drop their pointers before the
  // memory goes.
  Tell([this](TGraphObserver& v) { v.RunsClearing(this); });
  Runs.clear();
  colorSlotFree_.fill(true);
}

// The run is taken by value, so it is destroyed when false is returned. Its slot is dealt before
// the views are told, so that they find its pens set.
bool TGphData::AppendRun(std::unique_ptr<TRunData> run, void* sender) {
  if (!run || NumRuns() >= kMaxRuns) return false;
  Runs.push_back(std::move(run));
  const int index = NumRuns() - 1;
  TakeColorSlot(*Runs.back());
  Tell([sender](TGraphObserver& v) { v.RunAdded(sender); });
  CalcRunRanges(index);
  return true;
}

std::vector<int> TGphData::LoadAndAppendRuns(const std::vector<std::string>& paths, void* sender,
                                             std::uint8_t cleanRpm) {
  // A path that is never tried because the set filled up keeps this value.
  std::vector<int> results(paths.size(), kRunLimitReached);
  // In rounds of as many files as the set has room for: a file that fails
  // to load takes no room, and the next round loads the files after it.
  std::size_t next = 0;
  while (next < paths.size() && NumRuns() < kMaxRuns) {
    // With room for three and five paths, the first round loads three. If one of them fails, one
    // place is left and the next round loads the fourth path; if that succeeds, the fifth is not
    // tried.
    const std::size_t round = std::min(paths.size() - next, static_cast<std::size_t>(kMaxRuns - NumRuns()));
    const std::vector<std::string> some(paths.begin() + static_cast<std::ptrdiff_t>(next),
                                        paths.begin() + static_cast<std::ptrdiff_t>(next + round));
    std::vector<std::unique_ptr<TRunData>> runs;
    for (std::size_t k = 0; k < round; ++k) {
      runs.push_back(std::make_unique<TRunData>());
      runs.back()->CleanRPM = cleanRpm;
    }
    const std::vector<std::uint16_t> loaded = LoadRunFiles(some, runs, &Units);
    for (std::size_t k = 0; k < round; ++k) {
      results[next + k] = loaded[k];
      // Only the low byte tells failure. The full code goes into the results, so the caller also
      // sees the high byte of a successful load.
      if ((loaded[k] & 0xFF) == 0) AppendRun(std::move(runs[k]), sender);
    }
    next += round;
  }
  return results;
}

// Units and correction factors are copied object by object, so later edits to the document do not
// reach the copy. Null entries keep their places, which keeps SelectedCF pointing at the same
// factor. The runs are not copied.
std::unique_ptr<TDllData> TGphData::CalculationCopy() const {
  auto set = std::make_unique<TDllData>();
  for (const auto& u : Units) set->Units.push_back(u ? std::make_unique<TUnit>(*u) : nullptr);
  for (const auto& cf : CFs) set->CFs.push_back(cf ? std::make_unique<TCorrectionFactor>(*cf) : nullptr);
  set->SelectedCF = SelectedCF;
  set->Smoothing = Smoothing;
  set->XChannelId = XChannelId;
  set->SelectedIds = SelectedIds;
  set->Threads = Threads;
  return set;
}

std::vector<int> TGphData::AppendLoadedRuns(std::vector<std::unique_ptr<TRunData>> runs,
                                            const std::vector<std::uint16_t>& loaded, void* sender) {
  std::vector<int> results(runs.size(), kRunLimitReached);
  for (std::size_t k = 0; k < runs.size() && k < loaded.size(); ++k) {
    if ((loaded[k] & 0xFF) != 0) {
      results[k] = loaded[k];
    } else if (NumRuns() < kMaxRuns && AppendRun(std::move(runs[k]), sender)) {
      results[k] = loaded[k];
    }
  }
  return results;
}

int TGphData::LoadAndAppendRun(const std::string& path, void* sender, std::uint8_t cleanRpm) {
  // Checking for room before reading the file spares a useless load and means AppendRun below has
  // a place for the run.
  if (NumRuns() >= kMaxRuns) return kRunLimitReached;
  auto run = std::make_unique<TRunData>();
  run->CleanRPM = cleanRpm;
  const std::uint16_t result = LoadFileData(path.c_str(), run.get(), &Units);
  if ((result & 0xFF) != 0) return result;
  AppendRun(std::move(run), sender);
  return result;
}

std::string ChannelDisplayName(const TDllData& data, const TChannel& ch) {
  for (std::size_t i = 0; i < data.DistinctIds.size() && i < data.ChannelNames.size(); ++i) {
    if (data.DistinctIds[i] != ch.Id || data.ChannelNames[i].empty()) continue;
    // Instances count from zero but are shown from one, and only beyond the first: instance 1 of a
    // channel named Torque reads "Torque - 2", instance 0 just "Torque". An id without a listed
    // name falls back to the channel's own.
    const std::uint32_t instance = ChannelType::InstanceOf(ch.Id);
    return instance == 0 ? data.ChannelNames[i] : data.ChannelNames[i] + " - " + std::to_string(instance + 1);
  }
  return ch.Name;
}

}  // namespace talmik7
