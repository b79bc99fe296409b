/*
 * Keeps grids of integer cells whose columns follow a sorted break-point list and whose rows
 * follow a label list, and groups such grids by kind. Cells are addressed by plain index, so a
 * change of shape has to alter the cells together with the break-points or labels. The map owns
 * its tables in one list per kind; the flat list, the counts and the total are derived from those
 * lists and rebuilt after each change.
 */
#include "tunevex/TunevexTable.h"

#include <algorithm>

namespace talmik7::tunevex {

namespace {
const std::vector<int> kDefaultRowLabels{0, 2, 5, 10, 20, 40, 60, 80, 100};
}

TunevexTable::TunevexTable() : cells(kDefaultRows), rowLabels(kDefaultRowLabels) {}

TunevexTable::TunevexTable(std::int16_t k) : TunevexTable() {
  kind = k;
  // Just the low byte picks the limits: 0x0102 gets -10 to 10, while kinds 4 to 7 keep the
  // infinite defaults.
  switch (k & 0xFF) {
    case 1:
    case 3:
      lowest = -99.0f;
      highest = 100.0f;
      break;
    case 2:
      lowest = -10.0f;
      highest = 10.0f;
      break;
    default:
      break;
  }
}

float TunevexTable::Interpolate(float x, float x0, float x1, float v0, float v1) {
  if (x0 == x1) return v0;
  return v0 + (v1 - v0) * (x - x0) / (x1 - x0);
}

bool TunevexTable::HasBreakPoint(int x) const {
  return std::find(breakPoints.begin(), breakPoints.end(), x) != breakPoints.end();
}

bool TunevexTable::InsertBreakPoint(int x) {
  if (HasBreakPoint(x)) return false;
  const auto at = std::lower_bound(breakPoints.begin(), breakPoints.end(), x);
  const std::size_t i = static_cast<std::size_t>(at - breakPoints.begin());
  // Rows are widened before breakPoints, since the interpolation needs the old neighbours at i - 1
  // and i. Fractions are cut toward zero: with 10 at 1000 and 15 at 2000, a column at 1500 gets
  // 12.
  for (std::vector<int>& row : cells) {
    int value = 0;
    if (breakPoints.empty())
      value = 0;
    else if (i == 0)
      value = row.front();
    else if (i == breakPoints.size())
      value = row.back();
    else
      value = static_cast<int>(Interpolate(static_cast<float>(x), static_cast<float>(breakPoints[i - 1]),
                                           static_cast<float>(breakPoints[i]), static_cast<float>(row[i - 1]),
                                           static_cast<float>(row[i])));
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(i), value);
  }
  breakPoints.insert(breakPoints.begin() + static_cast<std::ptrdiff_t>(i), x);
  flags.insert(flags.begin() + static_cast<std::ptrdiff_t>(std::min(i, flags.size())), 0);
  return true;
}

void TunevexTable::FillBreakPoints(int step) {
  if (breakPoints.empty() || step <= 0) return;
  const int last = breakPoints.back();
  // Each new column interpolates from the one just made: 0 at 0 and 10 at 4 with step 1 gives 2, 4
  // and 7.
  for (int s = breakPoints.front(); s < last; s += step) InsertBreakPoint(s);
}

void TunevexTable::SetRows(const std::vector<int>& labels) {
  rowLabels = labels;
  cells.assign(labels.size(), std::vector<int>(breakPoints.size(), 0));
}

void TunevexTable::Setup(const TunevexTable& model) {
  breakPoints = model.breakPoints;
  flags.assign(breakPoints.size(), 0);
  // SetRows sizes the rows from breakPoints, so these have to be in place first.
  SetRows(model.rowLabels);
}

// The target keeps its own name, unlike with plain assignment.
void TunevexTable::CopyFrom(const TunevexTable& source) {
  parameters = source.parameters;
  parameters2 = source.parameters2;
  kind = source.kind;
  gain = source.gain;
  offset = source.offset;
  lowest = source.lowest;
  highest = source.highest;
  breakPoints = source.breakPoints;
  flags = source.flags;
  rowLabels = source.rowLabels;
  cells = source.cells;
}

void TunevexTable::SetAll(int value) {
  for (std::vector<int>& row : cells) std::fill(row.begin(), row.end(), value);
}

TunevexMap::TunevexMap() { RebuildIndex(); }

TunevexTable* TunevexMap::AddTable(std::int16_t kind) {
  const int k = kind & 0xFF;
  TunevexTable* made = nullptr;
  if (k >= 1 && k <= kKinds) {
    byKind[k - 1].push_back(std::make_unique<TunevexTable>(kind));
    // The table sits behind a unique_ptr, so this pointer survives later growth of the list, until
    // Clear.
    made = byKind[k - 1].back().get();
  }
  RebuildIndex();
  return made;
}

void TunevexMap::Clear() {
  matchState = 2;
  for (auto& list : byKind) list.clear();
  RebuildIndex();
}

void TunevexMap::RebuildIndex() {
  all.clear();
  total = 0;
  for (int k = 0; k < kKinds; ++k) {
    counts[k] = static_cast<int>(byKind[k].size());
    total += counts[k];
    for (auto& t : byKind[k]) all.push_back(t.get());
  }
}

}  // namespace talmik7::tunevex
