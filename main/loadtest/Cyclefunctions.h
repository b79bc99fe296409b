// The polynomial piece of a load-test curve and the point that owns it.
//
// A piece keeps its coefficients as rows of numbers. In product form (the
// default) coefficient i is the product of row i's entries; in offset form
// coefficient i is entry 0 of row i and x is measured from entry 1 of row 0
// (a spline piece keeps its start there). Any index outside the rows reads
// as 0.0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace talmik7::loadtest {

class CyclePoly {
 public:
  static constexpr std::int16_t kProductForm = 1;
  static constexpr std::int16_t kOffsetForm = 2;

  CyclePoly() = default;
  CyclePoly(const CyclePoly& other) { Assign(&other); }
  CyclePoly& operator=(const CyclePoly& other) {
    if (this != &other) Assign(&other);
    return *this;
  }

  // The same as SetCoef with column 0.
  void SetRow(double value, int row) { SetCoef(value, row, 0); }
  // Rows beyond the last are added (each new row between holding a single
  // 0.0) and the row grows to column+1 entries; a negative index is ignored.
  void SetCoef(double value, int row, int column);
  double GetRow(int row) const { return GetCoef(row, 0); }
  double GetCoef(int row, int column) const;
  // 0.0 for a row without entries.
  double RowProduct(int row) const;
  // The polynomial at x (Horner's rule in extended precision); 0.0 without rows.
  double Evaluate(double x) const;
  // Copies the mode and every entry; from no poly nothing happens.
  void Assign(const CyclePoly* other);
  int RowLength(int row) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }
  void Clear() { rows_.clear(); }

  std::int16_t mode = kProductForm;

 private:
  std::vector<std::vector<double>> rows_;
};

struct CyclePoint {
  CyclePoint() = default;
  CyclePoint(const CyclePoint& other) { Assign(other); }
  CyclePoint& operator=(const CyclePoint& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  // The piece at the point's own x; 0.0 without a piece.
  double GetValue() const { return poly ? poly->Evaluate(x) : 0.0; }
  void Assign(const CyclePoint& other) {
    x = other.x;
    poly = other.poly ? std::make_unique<CyclePoly>(*other.poly) : nullptr;
  }

  double x = 0.0;
  std::unique_ptr<CyclePoly> poly;
};

}  // namespace talmik7::loadtest
