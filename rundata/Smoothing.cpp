#include "rundata/Smoothing.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The AVX-512 extract and widen intrinsics start from a deliberately
// undefined vector, which some compilers take for an uninitialised read.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define TALMIK7_FFT_AVX 1
#endif

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace talmik7 {

namespace {
constexpr double kTwoPiTo15Digits = 6.28318530717959;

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
    const double theta = kTwoPiTo15Digits / (sign * 2.0 * half);  // 2*pi / (sign * span counted in floats)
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
      const __m256d h2 = _mm256_cvtps_pd(_mm_loadu_ps(hi + 2 * m));  // re, im of m and m+1
      const __m256d c = _mm256_set_pd(wr[m + 1], wr[m + 1], wr[m], wr[m]);
      const __m256d s = _mm256_set_pd(wi[m + 1], wi[m + 1], wi[m], wi[m]);
      const __m256d a = _mm256_mul_pd(c, h2);                                            // wr*re, wr*im
      const __m256d b = _mm256_mul_pd(s, _mm256_permute_pd(h2, 0x5));                    // wi*im, wi*re
      const __m128 t = _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_xor_pd(b, negateReal)));  // tr, ti
      const __m128 l = _mm_loadu_ps(lo + 2 * m);
      _mm_storeu_ps(hi + 2 * m, _mm_sub_ps(l, t));
      _mm_storeu_ps(lo + 2 * m, _mm_add_ps(l, t));
    }
  }
}

// The same four pairs at a time with AVX-512. Products and sums carry an
// explicit rounding mode, so that they stay separate operations (never fused
// into one multiply-add): the results are identical to the plain form.
#define TALMIK7_RN (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)

// t = (wr * re - wi * im, wr * im + wi * re) for four (re, im) pairs of hi,
// with c and s holding wr and wi for each pair's two values.
__attribute__((target("avx512f"))) inline __m256 Rotate512(__m256 hi, __m512d c, __m512d s) {
  const __m512i negateReal = _mm512_set_epi64(0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN);
  const __m512d h2 = _mm512_cvtps_pd(hi);
  const __m512d a = _mm512_mul_round_pd(c, h2, TALMIK7_RN);
  const __m512d b = _mm512_mul_round_pd(s, _mm512_permute_pd(h2, 0x55), TALMIK7_RN);
  const __m512d nb = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(b), negateReal));
  return _mm512_cvtpd_ps(_mm512_add_round_pd(a, nb, TALMIK7_RN));
}

// Levels of spans of 2 and 4 pairs (half 1 and 2), eight pairs at a time: the
// lower and upper pairs of each span gathered into two groups of four.
__attribute__((target("avx512f"))) void FirstLevelsAvx512(float* data, unsigned h, const double* factors) {
  // Pairs 0 2 4 6 | 1 3 5 7, and back.
  const __m512i split1 = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
  const __m512i join1 = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
  // Pairs 0 1 4 5 | 2 3 6 7, its own inverse.
  const __m512i split2 = _mm512_set_epi64(7, 6, 3, 2, 5, 4, 1, 0);
  for (unsigned level = 1; level <= 2; ++level) {
    const double* wr = factors + 2 * (level - 1);
    const double* wi = wr + level;
    const __m512i split = level == 1 ? split1 : split2;
    const __m512i join = level == 1 ? join1 : split2;
    const __m512d c =
        level == 1 ? _mm512_set1_pd(wr[0]) : _mm512_set_pd(wr[1], wr[1], wr[0], wr[0], wr[1], wr[1], wr[0], wr[0]);
    const __m512d s =
        level == 1 ? _mm512_set1_pd(wi[0]) : _mm512_set_pd(wi[1], wi[1], wi[0], wi[0], wi[1], wi[1], wi[0], wi[0]);
    for (unsigned p = 0; p < h; p += 8) {
      const __m512i v = _mm512_permutexvar_epi64(split, _mm512_loadu_si512(data + 2 * p));
      const __m256 lo = _mm256_castsi256_ps(_mm512_castsi512_si256(v));
      const __m256 hi = _mm256_castsi256_ps(_mm512_extracti64x4_epi64(v, 1));
      const __m256 t = Rotate512(hi, c, s);
      const __m512i out = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_castps_si256(_mm256_add_ps(lo, t))),
                                             _mm256_castps_si256(_mm256_sub_ps(lo, t)), 1);
      _mm512_storeu_si512(data + 2 * p, _mm512_permutexvar_epi64(join, out));
    }
  }
}

// A level of spans of 2 * half pairs, half >= 4.
__attribute__((target("avx512f"))) void ButterflyLevelAvx512(float* data, unsigned h, unsigned half, const double* wr,
                                                             const double* wi) {
  const __m512i twice = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
  for (unsigned base = 0; base < h; base += 2 * half) {
    float* lo = data + 2 * base;
    float* hi = lo + 2 * half;
    for (unsigned m = 0; m < half; m += 4) {
      const __m512d c = _mm512_permutexvar_pd(twice, _mm512_castpd256_pd512(_mm256_loadu_pd(wr + m)));
      const __m512d s = _mm512_permutexvar_pd(twice, _mm512_castpd256_pd512(_mm256_loadu_pd(wi + m)));
      const __m256 t = Rotate512(_mm256_loadu_ps(hi + 2 * m), c, s);
      const __m256 l = _mm256_loadu_ps(lo + 2 * m);
      _mm256_storeu_ps(hi + 2 * m, _mm256_sub_ps(l, t));
      _mm256_storeu_ps(lo + 2 * m, _mm256_add_ps(l, t));
    }
  }
}
#undef TALMIK7_RN

std::atomic<int> widestAllowed{static_cast<int>(FftVectors::Avx512)};

FftVectors Widest() {
  static const FftVectors has = __builtin_cpu_supports("avx512f") ? FftVectors::Avx512
                                : __builtin_cpu_supports("avx")   ? FftVectors::Avx
                                                                  : FftVectors::Sse2;
  const auto allowed = static_cast<FftVectors>(widestAllowed.load(std::memory_order_relaxed));
  return allowed < has ? allowed : has;
}
#endif

// The pairs to swap to put an h-pair array into bit-reversed order, kept
// per thread for the last size used.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& BitReversalSwaps(unsigned h) {
  struct Table {
    unsigned h = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps;
  };
  thread_local Table table;
  if (table.h == h) return table.swaps;
  table.swaps.clear();
  for (unsigned i = 1, j = 0; i < h; ++i) {
    unsigned bit = h >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) table.swaps.emplace_back(i, j);
  }
  table.h = h;
  return table.swaps;
}

}  // namespace

void LimitFftVectors(FftVectors widest) {
#ifdef TALMIK7_FFT_AVX
  widestAllowed.store(static_cast<int>(widest), std::memory_order_relaxed);
#else
  (void)widest;
#endif
}

void AllowAvxInFft(bool allow) { LimitFftVectors(allow ? FftVectors::Avx512 : FftVectors::Sse2); }

void ComplexFFT(float* data, unsigned h, int sign) {
  if (h < 2) return;
  // Reorder the pairs by bit-reversed index, a pair (8 bytes) at a time.
  for (const auto& [i, j] : BitReversalSwaps(h)) {
    std::uint64_t a, b;
    std::memcpy(&a, data + 2 * i, sizeof a);
    std::memcpy(&b, data + 2 * j, sizeof b);
    std::memcpy(data + 2 * i, &b, sizeof b);
    std::memcpy(data + 2 * j, &a, sizeof a);
  }
  // Butterflies over spans of 2, 4, ... pairs, each span's pairs in order
  // with the factors of its level.
  const double* factors = Twiddles(h, sign);
  unsigned first = 1;
#ifdef TALMIK7_FFT_AVX
  const FftVectors widest = Widest();
  if (widest == FftVectors::Avx512 && h >= 8) {
    FirstLevelsAvx512(data, h, factors);
    first = 4;
  }
#endif
  for (unsigned half = first; half < h; half *= 2) {
    const double* wr = factors + 2 * (half - 1);
    const double* wi = wr + half;
#ifdef TALMIK7_FFT_AVX
    if (half >= 4 && widest == FftVectors::Avx512) {
      ButterflyLevelAvx512(data, h, half, wr, wi);
      continue;
    }
    if (half >= 2 && widest >= FftVectors::Avx) {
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
        const __m128d a = _mm_mul_pd(_mm_set1_pd(wr[m]), h2);                         // wr*re, wr*im
        const __m128d b = _mm_mul_pd(_mm_set1_pd(wi[m]), _mm_shuffle_pd(h2, h2, 1));  // wi*im, wi*re
        const __m128 t = _mm_cvtpd_ps(_mm_add_pd(a, _mm_xor_pd(b, negateReal)));      // tr, ti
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
  const double theta = (forward ? 1.0 : -1.0) * (kTwoPiTo15Digits / 2.0) / h;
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
