/*
 * Stores a polynomial's coefficients as rows of numbers and evaluates it at one x. Writing a
 * coefficient grows the rows to reach its index, while reading outside them gives 0.0, so
 * evaluation needs no bounds checks of its own. The mode decides how each row turns into one
 * coefficient.
 */
#include "loadtest/Cyclefunctions.h"

namespace talmik7::loadtest {

void CyclePoly::SetCoef(double value, int row, int column) {
  if (row < 0 || column < 0) return;
  const auto r = static_cast<std::size_t>(row);
  while (rows_.size() < r) rows_.push_back({0.0});
  // The target row starts without entries and the resize below pads it: setting 5 at row 2, column
  // 1 of an empty piece gives {0.0}, {0.0}, {0.0, 5}.
  if (rows_.size() == r) rows_.emplace_back();
  auto& entries = rows_[r];
  const auto c = static_cast<std::size_t>(column);
  if (entries.size() <= c) entries.resize(c + 1, 0.0);
  entries[c] = value;
}

double CyclePoly::GetCoef(int row, int column) const {
  if (row < 0 || column < 0 || row >= RowCount()) return 0.0;
  const auto& entries = rows_[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < entries.size() ? entries[static_cast<std::size_t>(column)] : 0.0;
}

double CyclePoly::RowProduct(int row) const {
  if (row < 0 || row >= RowCount()) return 0.0;
  const auto& entries = rows_[static_cast<std::size_t>(row)];
  if (entries.empty()) return 0.0;
  double product = 1.0;
  for (double e : entries) product *= e;
  return product;
}

double CyclePoly::Evaluate(double x) const {
  if (rows_.empty()) return 0.0;
  long double at = x;
  // Entry 1 reads as 0.0 when row 0 has a single entry, which leaves x unshifted.
  if (mode == kOffsetForm) at -= GetCoef(0, 1);
  long double sum = 0.0L;
  for (int i = RowCount() - 1; i >= 0; --i) {
    const double c = mode == kOffsetForm ? GetCoef(i, 0) : RowProduct(i);
    sum = sum * at + c;
  }
  return static_cast<double>(sum);
}

void CyclePoly::Assign(const CyclePoly* other) {
  if (!other) return;
  if (other == this) return;
  mode = other->mode;
  rows_ = other->rows_;
}

int CyclePoly::RowLength(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
}

}  // namespace talmik7::loadtest
