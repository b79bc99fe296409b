#include "rundata/Smoothing.h"

#include <cmath>
#include <utility>
#include <vector>

namespace talmik7 {

namespace {
constexpr double kTwoPi = 6.28318530717959;

unsigned PowerOfTwoNotBelow(double x) {
  unsigned m = 2;
  while (m < x) m *= 2;
  return m;
}
}  // namespace

void ComplexFFT(float* data, unsigned h, int sign) {
  if (h < 2) return;
  // Reorder the pairs by bit-reversed index.
  for (unsigned i = 1, j = 0; i < h; ++i) {
    unsigned bit = h >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
  }
  // Butterflies over spans of 2, 4, ... pairs.
  for (unsigned half = 1; half < h; half *= 2) {
    const double theta = kTwoPi / (sign * 2.0 * half);  // 2*pi / (sign * span counted in floats)
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (unsigned m = 0; m < half; ++m) {
      for (unsigned i = m; i < h; i += 2 * half) {
        const unsigned j = i + half;
        const float tr = static_cast<float>(wr * data[2 * j] - wi * data[2 * j + 1]);
        const float ti = static_cast<float>(wr * data[2 * j + 1] + wi * data[2 * j]);
        data[2 * j] = data[2 * i] - tr;
        data[2 * j + 1] = data[2 * i + 1] - ti;
        data[2 * i] += tr;
        data[2 * i + 1] += ti;
      }
      const double t = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + t * wpi + wi;
    }
  }
}

void RealFFT(float* data, unsigned h, int sign) {
  if (h < 2) return;
  const bool forward = sign > 0;
  const double c1 = 0.5;
  const double c2 = forward ? -0.5 : 0.5;
  const double theta = (forward ? 1.0 : -1.0) * (kTwoPi / 2.0) / h;
  if (forward) ComplexFFT(data, h, 1);
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr;
  double wi = wpi;
  // Pair i (from 1) is combined with its mirror h - i.
  for (unsigned i = 1; i < h / 2; ++i) {
    const unsigned a = 2 * i, b = 2 * (h - i);
    const double h1r = c1 * (data[a] + data[b]);
    const double h1i = c1 * (data[a + 1] - data[b + 1]);
    const double h2r = -c2 * (data[a + 1] + data[b + 1]);
    const double h2i = c2 * (data[a] - data[b]);
    data[a] = static_cast<float>(h1r + wr * h2r - wi * h2i);
    data[a + 1] = static_cast<float>(h1i + wr * h2i + wi * h2r);
    data[b] = static_cast<float>(h1r - wr * h2r + wi * h2i);
    data[b + 1] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
    const double t = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + t * wpi + wi;
  }
  const float d0 = data[0];
  if (forward) {
    data[0] = d0 + data[1];
    data[1] = d0 - data[1];
  } else {
    data[0] = static_cast<float>(c1 * (d0 + data[1]));
    data[1] = static_cast<float>(c1 * (d0 - data[1]));
    ComplexFFT(data, h, -1);
  }
}

void SmoothFFT(float* y, unsigned n, float pts) {
  if (n < 2) return;
  const unsigned m = PowerOfTwoNotBelow(n + static_cast<unsigned>(2.0 * pts + 0.5));
  const unsigned h = m / 2;
  const double d = (pts / static_cast<double>(m)) * (pts / static_cast<double>(m));
  const double a = y[0];
  const double b = y[n - 1];
  const double r = 1.0 / (n - 1);
  // Take out the straight line through the end values.
  for (unsigned j = 0; j < n; ++j) y[j] = static_cast<float>(y[j] - r * (a * (n - 1 - j) + b * j));
  for (unsigned j = n; j < m; ++j) y[j] = 0.0f;

  RealFFT(y, h, 1);
  y[0] = static_cast<float>(y[0] / static_cast<double>(h));
  double factor = 1.0;
  for (unsigned k = 1; k < h; ++k) {
    if (factor != 0.0) {
      factor = (1.0 - d * k * k) / h;
      if (factor < 0.0) factor = 0.0;
      y[2 * k] = static_cast<float>(factor * y[2 * k]);
      y[2 * k + 1] = static_cast<float>(factor * y[2 * k + 1]);
    } else {
      y[2 * k] = y[2 * k + 1] = 0.0f;
    }
  }
  double top = (1.0 - 0.25 * pts * pts) / h;
  if (top < 0.0) top = 0.0;
  y[1] = static_cast<float>(top * y[1]);
  RealFFT(y, h, -1);

  for (unsigned j = 0; j < n; ++j) y[j] = static_cast<float>(y[j] + r * (a * (n - 1 - j) + b * j));
}

std::uint16_t SmoothData(float* values, unsigned count, std::uint32_t level) {
  if (level == 0 || values == nullptr || count < 3) return 0;
  const float width = static_cast<float>(level) * 1.8f;
  std::uint16_t result = 0;
  std::vector<float> buffer;
  // The first and the last element are never part of a stretch.
  unsigned i = 1;
  while (i < count - 1) {
    if (!std::isfinite(values[i])) {
      ++i;
      continue;
    }
    const unsigned start = i;
    while (i < count - 1 && std::isfinite(values[i])) ++i;
    const unsigned n = i - start;
    ++i;
    if (n < width) continue;
    if (n + 2.0 * width >= kSmoothBufferLimit) {
      result |= kSmoothTooLong;
      continue;
    }
    // Both ways of sizing the buffer agree; take the larger to be safe.
    unsigned m = PowerOfTwoNotBelow(n + 2.0 * width);
    unsigned m2 = PowerOfTwoNotBelow(n + static_cast<unsigned>(2.0 * width + 0.5));
    buffer.assign(m > m2 ? m : m2, 0.0f);
    for (unsigned j = 0; j < n; ++j) buffer[j] = values[start + j];
    SmoothFFT(buffer.data(), n, width);
    for (unsigned j = 0; j < n; ++j) values[start + j] = buffer[j];
  }
  return result;
}

}  // namespace talmik7
