// A load test's curve (CycleTable) and the named test stored in a cycle file
// (CycleMap).
//
// The table's points are sorted by x, no two share an x, and each point's
// piece gives the target from its x up to the next point's. Every x and y is
// in the internal unit of its channel. The table also carries the test's
// settings: channels, tolerance, kind, steps and interpolation mode.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ChannelId.h"
#include "loadtest/Cyclefunctions.h"

namespace talmik7::loadtest {

// Kinds of load test, as the run configuration lists them.
enum TestKind : std::int32_t { kStepTest = 0, kSweepTest = 1, kCustomTest = 2, kWindDragTest = 3 };

// Interpolation modes of a table.
enum CycleMode : std::uint8_t {
  kModeStep = 0,    // each point's value held until the next
  kModeLinear = 1,  // straight lines between points
  kModeSpline = 2,  // natural cubic spline
  kModeFree3 = 3,   // whatever piece each point holds
  kModeFree4 = 4,
};

// The value every place of the program gives the auxiliary setting.
inline constexpr double kDefaultAuxSetting = 3.0;

class CycleTable {
 public:
  CycleTable() = default;
  CycleTable(const CycleTable& other) { Assign(other); }
  CycleTable& operator=(const CycleTable& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return static_cast<int>(points_.size()); }
  const CyclePoint& Point(int i) const { return *points_[static_cast<std::size_t>(i)]; }
  CyclePoint& Point(int i) { return *points_[static_cast<std::size_t>(i)]; }

  // Stores the mode and rebuilds the pieces when it differs.
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const { return mode_; }
  void Rebuild();
  // The index the point went in at, or -1 when a point with this x exists
  // (the table is then unchanged).
  int SetPoint(double x, double y);
  // Inserts a point holding a copy of `poly`; -1 when x exists.
  int SetPointPoly(double x, const CyclePoly& poly);
  // The target at x; 0.0 for an empty table.
  double GetValue(double x) const;
  // Frees the points; the settings stay.
  void Clear() { points_.clear(); }
  // A deep copy of the points and every setting, without a rebuild.
  void Assign(const CycleTable& other);
  // 0 when empty, the count past the last x, -1 on an exact match, else the
  // index of the first point whose x is greater.
  int FindInsertIndex(double x) const;
  // Inserts a point at x 0.0 without a piece; the index is clamped.
  CyclePoint& InsertEmptyPoint(int index);
  // The line through (x1, y1) and (x2, y2) in absolute x, or the constant y1.
  static CyclePoly MakeLine(double x1, double y1, double x2, double y2);
  // Replaces the points by a natural cubic spline through (xs, ys) (x strictly increasing).
  void BuildSpline(std::span<const double> xs, std::span<const double> ys);

  ChannelId XChannelId;
  ChannelId YChannelId;
  double Tolerance = 0.0;
  double AuxSetting = 0.0;
  std::int32_t TestKind = kStepTest;
  double XStep = 0.0;
  double YStep = 0.0;

 private:
  std::vector<std::unique_ptr<CyclePoint>> points_;
  std::uint8_t mode_ = kModeFree4;
};

// Result codes of the cycle file operations.
enum CycleFileResult : std::int16_t {
  kCycleOk = 0,
  kCycleShort = 49,       // the header (or what follows it) ends inside
  kCycleMissing = 50,     // the file does not exist
  kCycleBadVersion = 51,  // the first int32 is not the cycle file version
  kCycleCannotOpen = 52,  // the file cannot be opened or created
};

inline constexpr std::int32_t kCycleFileVersion = 3073;

class CycleMap {
 public:
  CycleMap() = default;
  // Copies the names and version and deep-copies the table (an absent table
  // gives an empty one in mode 4); from no map an empty map.
  explicit CycleMap(const CycleMap* other);
  CycleMap(const CycleMap& other) : CycleMap(&other) {}
  CycleMap& operator=(const CycleMap& other);

  // Reads a cycle file; after a failure the map has no table and version 0.
  std::int16_t LoadFromFile(const std::string& path);
  // Writes the map to FileName (a new file renamed over the old one).
  std::int16_t SaveToFile() const;
  // The file's first int32; 0 when the file is missing or cannot be read.
  static std::int32_t ReadFileVersion(const std::string& path);

  // The file's bytes as SaveToFile writes them.
  std::vector<std::uint8_t> FileBytes() const;
  // Reads the bytes of a cycle file into this map (FileName untouched).
  std::int16_t ParseFileBytes(std::span<const std::uint8_t> bytes);

  std::string FileName;
  std::string Description;
  std::int32_t Version = 0;
  std::unique_ptr<CycleTable> Table;
};

}  // namespace talmik7::loadtest
