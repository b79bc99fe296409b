// One map table of a tuning module (throttle rows by engine-speed
// break-points, integer cells) and the set of tables of one map.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace talmik7::tunevex {

class TunevexTable {
 public:
  static constexpr int kDefaultRows = 9;

  TunevexTable();
  explicit TunevexTable(std::int16_t kind);
  TunevexTable(const TunevexTable&) = default;
  TunevexTable& operator=(const TunevexTable&) = default;

  // Break-points and rows of the template, every cell 0.
  void Setup(const TunevexTable& model);
  // Parameter bytes, kind, gain, offset, limits, break-points, rows, cells.
  void CopyFrom(const TunevexTable& source);
  // With a break-point: every missing multiple of `step` from the first up
  // to (not including) the last.
  void FillBreakPoints(int step);
  // False when x is a break-point already. The new column copies its
  // neighbour outside the break-points and interpolates between them.
  bool InsertBreakPoint(int x);
  bool HasBreakPoint(int x) const;
  void SetAll(int value);
  // Single-precision linear interpolation; v0 when x0 == x1.
  static float Interpolate(float x, float x0, float x1, float v0, float v1);

  int BreakPointCount() const { return static_cast<int>(breakPoints.size()); }
  int RowCount() const { return static_cast<int>(cells.size()); }
  int Cell(int row, int column) const { return cells[row][column]; }
  void SetCell(int row, int column, int value) { cells[row][column] = value; }
  // Resizes to the rows given, every cell 0 (the break-points stay).
  void SetRows(const std::vector<int>& labels);

  std::array<std::uint8_t, 8> parameters{};
  std::array<std::uint8_t, 8> parameters2{};
  std::vector<std::vector<int>> cells;  // [row][break-point]
  std::vector<int> breakPoints;         // ascending engine speeds, no duplicates
  std::vector<int> rowLabels;           // throttle percentages
  std::vector<std::int16_t> flags;      // one per break-point, carried along
  std::string name;
  std::int16_t kind = 0;  // table kind in the low byte, instance in the high byte
  float gain = 1.0f;
  float offset = 100.0f;
  float lowest = -std::numeric_limits<float>::infinity();
  float highest = std::numeric_limits<float>::infinity();
};

class TunevexMap {
 public:
  static constexpr int kKinds = 7;  // table kinds 1..7

  TunevexMap();
  // A new table of the kind (low byte 1..7), owned by the map; null for others.
  TunevexTable* AddTable(std::int16_t kind);
  void Clear();
  void RebuildIndex();
  int TableCount(int kind) const { return kind >= 1 && kind <= kKinds ? static_cast<int>(byKind[kind - 1].size()) : 0; }
  TunevexTable* Table(int kind, int index) const {
    return index >= 0 && index < TableCount(kind) ? byKind[kind - 1][index].get() : nullptr;
  }

  std::string name;
  std::uint32_t modelCode = 0;
  std::int16_t rowStep = 0;
  std::int32_t matchState = 2;  // 0 one fuel table, 1 counts match the module's outputs, 2 otherwise
  std::uint8_t mapNumber = 0;
  int total = 0;
  std::array<int, kKinds> counts{};
  std::vector<TunevexTable*> all;  // kind 1 first, then 2 ... 7
  std::array<std::vector<std::unique_ptr<TunevexTable>>, kKinds> byKind;
  std::array<std::uint8_t, 8> outputCounts{};  // the module's outputs per kind when read
};

}  // namespace talmik7::tunevex
