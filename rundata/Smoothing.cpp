#include "rundata/Smoothing.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TALMIK7_FFT_AVX 1
#endif

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace talmik7 {

namespace {
constexpr double kTwoPi = 6.28318530717959;

// The factors (cos, sin) of the butterflies of an h-pair transform, level by
// level: for spans of 2 * half pairs, `half` values of cos from offset
// 2 * (half - 1), then `half` values of sin. Each level runs the trigonometric
// recurrence from (1, 0) as the transform always has. Kept per thread and
// direction for the last size used: a run's channels share one size.
const double* Twiddles(unsigned h, int sign) {
  struct Table {
    unsigned h = 0;
    int sign = 0;
    std::vector<double> values;
  };
  thread_local Table tables[2];
  Table& table = tables[sign > 0 ? 1 : 0];
  if (table.h == h && table.sign == sign) return table.values.data();
  table.values.resize(2 * std::size_t{h});
  for (unsigned half = 1; half < h; half *= 2) {
    const double theta = kTwoPi / (sign * 2.0 * half);  // 2*pi / (sign * span counted in floats)
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double* wr = table.values.data() + 2 * (half - 1);
    double* wi = wr + half;
    double r = 1.0, i = 0.0;
    for (unsigned m = 0; m < half; ++m) {
      wr[m] = r;
      wi[m] = i;
      const double t = r;
      r = r * wpr - i * wpi + r;
      i = i * wpr + t * wpi + i;
    }
  }
  table.h = h;
  table.sign = sign;
  return table.values.data();
}

// The factors (cos, sin) with which RealFFT combines pair i with its mirror,
// at [2i] and [2i + 1] for i from 1 below h / 2, by the recurrence from
// (1 + wpr, wpi). Kept per thread and direction for the last size used.
const double* MirrorFactors(unsigned h, int sign, double theta) {
  struct Table {
    unsigned h = 0;
    std::vector<double> values;
  };
  thread_local Table tables[2];
  Table& table = tables[sign > 0 ? 1 : 0];
  if (table.h == h) return table.values.data();
  table.values.resize(std::size_t{h} + 2);
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr;
  double wi = wpi;
  for (unsigned i = 1; i < h / 2; ++i) {
    table.values[2 * i] = wr;
    table.values[2 * i + 1] = wi;
    const double t = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + t * wpi + wi;
  }
  table.h = h;
  return table.values.data();
}

unsigned PowerOfTwoNotBelow(double x) {
  unsigned m = 2;
  while (m < x) m *= 2;
  return m;
}
#ifdef TALMIK7_FFT_AVX
// One level of butterflies (spans of 2 * half pairs, half >= 2), two pairs
// at a time, with the same operations in the same precision as the plain
// form in ComplexFFT: the results are identical. Used where the processor
// has AVX.
__attribute__((target("avx"))) void ButterflyLevelAvx(float* data, unsigned h, unsigned half, const double* wr,
                                                      const double* wi) {
  const __m256d negateReal = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  for (unsigned base = 0; base < h; base += 2 * half) {
    float* lo = data + 2 * base;
    float* hi = lo + 2 * half;
    for (unsigned m = 0; m < half; m += 2) {
      const __m256d h2 = _mm256_cvtps_pd(_mm_loadu_ps(hi + 2 * m));                    // re, im of m and m+1
      const __m256d c = _mm256_set_pd(wr[m + 1], wr[m + 1], wr[m], wr[m]);
      const __m256d s = _mm256_set_pd(wi[m + 1], wi[m + 1], wi[m], wi[m]);
      const __m256d a = _mm256_mul_pd(c, h2);                                          // wr*re, wr*im
      const __m256d b = _mm256_mul_pd(s, _mm256_permute_pd(h2, 0x5));                  // wi*im, wi*re
      const __m128 t = _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_xor_pd(b, negateReal)));  // tr, ti
      const __m128 l = _mm_loadu_ps(lo + 2 * m);
      _mm_storeu_ps(hi + 2 * m, _mm_sub_ps(l, t));
      _mm_storeu_ps(lo + 2 * m, _mm_add_ps(l, t));
    }
  }
}

std::atomic<bool> avxAllowed{true};

bool UseAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has && avxAllowed.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void AllowAvxInFft(bool allow) {
#ifdef TALMIK7_FFT_AVX
  avxAllowed.store(allow, std::memory_order_relaxed);
#else
  (void)allow;
#endif
}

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
  // Butterflies over spans of 2, 4, ... pairs, each span's pairs in order
  // with the factors of its level.
  const double* factors = Twiddles(h, sign);
  for (unsigned half = 1; half < h; half *= 2) {
    const double* wr = factors + 2 * (half - 1);
    const double* wi = wr + half;
#ifdef TALMIK7_FFT_AVX
    if (half >= 2 && UseAvx()) {
      ButterflyLevelAvx(data, h, half, wr, wi);
      continue;
    }
#endif
    for (unsigned base = 0; base < h; base += 2 * half) {
      float* lo = data + 2 * base;
      float* hi = lo + 2 * half;
#ifdef __SSE2__
      // Both halves of a pair at once, with the same operations in the same
      // precision as the plain form below: the results are identical.
      const __m128d negateReal = _mm_set_pd(0.0, -0.0);
      for (unsigned m = 0; m < half; ++m) {
        const __m128d h2 = _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(hi + 2 * m)));
        const __m128d a = _mm_mul_pd(_mm_set1_pd(wr[m]), h2);                                   // wr*re, wr*im
        const __m128d b = _mm_mul_pd(_mm_set1_pd(wi[m]), _mm_shuffle_pd(h2, h2, 1));            // wi*im, wi*re
        const __m128 t = _mm_cvtpd_ps(_mm_add_pd(a, _mm_xor_pd(b, negateReal)));                // tr, ti
        const __m128 l = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(lo + 2 * m));
        _mm_storel_pi(reinterpret_cast<__m64*>(hi + 2 * m), _mm_sub_ps(l, t));
        _mm_storel_pi(reinterpret_cast<__m64*>(lo + 2 * m), _mm_add_ps(l, t));
      }
#else
      for (unsigned m = 0; m < half; ++m) {
        const float tr = static_cast<float>(wr[m] * hi[2 * m] - wi[m] * hi[2 * m + 1]);
        const float ti = static_cast<float>(wr[m] * hi[2 * m + 1] + wi[m] * hi[2 * m]);
        hi[2 * m] = lo[2 * m] - tr;
        hi[2 * m + 1] = lo[2 * m + 1] - ti;
        lo[2 * m] += tr;
        lo[2 * m + 1] += ti;
      }
#endif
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
  const double* factors = MirrorFactors(h, sign, theta);
  // Pair i (from 1) is combined with its mirror h - i.
  for (unsigned i = 1; i < h / 2; ++i) {
    const double wr = factors[2 * i];
    const double wi = factors[2 * i + 1];
    const unsigned a = 2 * i, b = 2 * (h - i);
    const double h1r = c1 * (data[a] + data[b]);
    const double h1i = c1 * (data[a + 1] - data[b + 1]);
    const double h2r = -c2 * (data[a + 1] + data[b + 1]);
    const double h2i = c2 * (data[a] - data[b]);
    data[a] = static_cast<float>(h1r + wr * h2r - wi * h2i);
    data[a + 1] = static_cast<float>(h1i + wr * h2i + wi * h2r);
    data[b] = static_cast<float>(h1r - wr * h2r + wi * h2i);
    data[b + 1] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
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
  // h is a power of two: multiplying by its exact reciprocal rounds as dividing does.
  const double perH = 1.0 / static_cast<double>(h);
  y[0] = static_cast<float>(y[0] * perH);
  double factor = 1.0;
  for (unsigned k = 1; k < h; ++k) {
    if (factor != 0.0) {
      factor = (1.0 - d * k * k) * perH;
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
