/*
 * Runs the passes over a channel's float values and gathers their finite range into the caller's
 * max and min. Each pass asks UseAvx512 and hands the array either to a form that takes sixteen
 * floats per step or to a plain loop that sets the reference result. The vector forms that gather
 * a range return false when it ends on a zero, whose sign may differ, and the caller then finds
 * the range again with WidenPlain. max and min are input as well as output, so one range can be
 * built up over several arrays.
 */
#include "rundata/ValueLoops.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "rundata/Numeric.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The AVX-512 extract intrinsics start from a deliberately undefined vector,
// which some compilers take for an uninitialised read.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
// Only makes the vector forms compile; each carries its own target attribute, so the rest of the
// file needs no AVX-512, and UseAvx512 decides at run time.
#define TALMIK7_VALUES_AVX512 1
#endif

namespace talmik7 {
namespace {

// Relaxed order is enough: the flag guards no other data and only picks between two forms of the
// same pass.
std::atomic<bool> vectorsAllowed{true};

// ---- one value at a time ----

void MarkersPlain(float* v, std::size_t n, bool keepPlusInfinity) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(v[i]) || (v[i] == kInf && !keepPlusInfinity)) v[i] = -kInf;
}

void WidenPlain(const float* v, std::size_t n, float& max, float& min) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) continue;
    // Two separate tests, not an else: starting from max -infinity and min +infinity, a first
    // value of 3 must set both.
    if (v[i] > max) max = v[i];
    if (v[i] < min) min = v[i];
  }
}

// Rounds to float twice, after the product and after the sum, and the vector form must do the
// same. With v = 1, scale = 1 + 2^-30 and offset = -1, the product rounds to 1 and the result is
// 0, where a single rounding would leave 2^-30.
float ToUnitPlain(float v, double scale, double offset) {
  const float scaled = NarrowToFloat(v * scale);
  return NarrowToFloat(scaled + offset);
}

void ToUnitPlainAndWiden(float* v, std::size_t n, double scale, double offset, float& max, float& min) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) continue;
    v[i] = ToUnitPlain(v[i], scale, offset);
    // A finite value can overflow in the conversion; the infinity is stored but kept out of the
    // range.
    if (!std::isfinite(v[i])) continue;
    if (v[i] > max) max = v[i];
    if (v[i] < min) min = v[i];
  }
}

void ClampPlain(float* v, std::size_t n, bool keepPlusInfinity, float upper, float lower, float& max, float& min) {
  const bool hasUpper = std::isfinite(upper);
  const bool hasLower = std::isfinite(lower);
  for (std::size_t i = 0; i < n; ++i) {
    float x = v[i];
    // Markers are settled before the clamp, so neither -infinity nor a kept +infinity is pulled to
    // a limit.
    if (std::isnan(x) || (x == kInf && !keepPlusInfinity)) x = -kInf;
    if (std::isfinite(x)) {
      // Upper goes first, so lower wins if the two cross: with upper 5 and lower 10, a 7 becomes 5
      // and then 10. ClampAvx512 keeps this order.
      if (hasUpper && x > upper) x = upper;
      if (hasLower && x < lower) x = lower;
      if (x > max) max = x;
      if (x < min) min = x;
    }
    v[i] = x;
  }
}

#ifdef TALMIK7_VALUES_AVX512
bool UseAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has && vectorsAllowed.load(std::memory_order_relaxed);
}

#define TALMIK7_RN (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)

// The lanes where x is finite.
__attribute__((target("avx512f"))) inline __mmask16 Finite16(__m512 x) {
  // Clearing the sign bit gives the absolute value. The ordered less-than is false for NaN and for
  // infinity, so one compare rules out both.
  const __m512 abs = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7FFFFFFF)));
  return _mm512_cmp_ps_mask(abs, _mm512_set1_ps(kInf), _CMP_LT_OQ);
}

// Lane-wise largest and smallest finite values (hi, lo), folded into max
// and min in the end. The value found is the one-at-a-time form's value;
// only a zero can come out with the other sign, so a zero result is worked
// out again one value at a time (Fold returns false).
__attribute__((target("avx512f"))) inline void Widen16(__m512& hi, __m512& lo, __m512 x, __mmask16 finite) {
  hi = _mm512_mask_max_ps(hi, finite, hi, x);
  lo = _mm512_mask_min_ps(lo, finite, lo, x);
}

// Works on copies, so max and min are untouched when it returns false. With no finite value, hi
// and lo are still -infinity and +infinity and move neither bound.
__attribute__((target("avx512f"))) inline bool Fold(const __m512& hi, const __m512& lo, float& max, float& min) {
  const float h = _mm512_reduce_max_ps(hi);
  const float l = _mm512_reduce_min_ps(lo);
  float newMax = max, newMin = min;
  if (h > newMax) newMax = h;
  if (l < newMin) newMin = l;
  if (newMax == 0.0f || newMin == 0.0f) return false;
  max = newMax;
  min = newMin;
  return true;
}

__attribute__((target("avx512f"))) void MarkersAvx512(float* v, std::size_t n, bool keepPlusInfinity) {
  const __m512 minusInf = _mm512_set1_ps(-kInf);
  const __m512 plusInf = _mm512_set1_ps(kInf);
  for (std::size_t i = 0; i < n; i += 16) {
    // The last step may be partial: with n = 20 and i = 16 the mask is (1 << 4) - 1 = 0x000F.
    // Masked loads and stores leave memory past the array alone.
    const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512 x = _mm512_maskz_loadu_ps(m, v + i);
    __mmask16 bad = _mm512_cmp_ps_mask(x, x, _CMP_UNORD_Q);
    if (!keepPlusInfinity) bad |= _mm512_cmp_ps_mask(x, plusInf, _CMP_EQ_OQ);
    _mm512_mask_storeu_ps(v + i, bad & m, minusInf);
  }
}

__attribute__((target("avx512f"))) bool WidenAvx512(const float* v, std::size_t n, float& max, float& min) {
  __m512 hi = _mm512_set1_ps(-kInf), lo = _mm512_set1_ps(kInf);
  for (std::size_t i = 0; i < n; i += 16) {
    const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512 x = _mm512_maskz_loadu_ps(m, v + i);
    // Lanes past n load as 0, which counts as finite; without & m, the values 5 and 6 alone would
    // give a minimum of 0.
    Widen16(hi, lo, x, Finite16(x) & m);
  }
  return Fold(hi, lo, max, min);
}

// float(d) as NarrowToFloat forms it, for eight doubles.
__attribute__((target("avx512f"))) inline __m256 Narrow8(__m512d d) {
  const __m512d most = _mm512_set1_pd(std::numeric_limits<float>::max());
  const __m512d least = _mm512_set1_pd(-static_cast<double>(std::numeric_limits<float>::max()));
  __m256 f = _mm512_cvtpd_ps(d);
  // The conversion can round a double just above the largest float back down to it, so lanes
  // beyond the range are set to the bits of +infinity here and -infinity below. The detour through
  // 512-bit registers is needed because masked moves on 256 bits take AVX-512VL, and only avx512f
  // is enabled.
  f = _mm256_castsi256_ps(_mm512_castsi512_si256(
      _mm512_mask_mov_epi32(_mm512_castsi256_si512(_mm256_castps_si256(f)),
                            __mmask16(_mm512_cmp_pd_mask(d, most, _CMP_GT_OQ)), _mm512_set1_epi32(0x7F800000))));
  f = _mm256_castsi256_ps(_mm512_castsi512_si256(_mm512_mask_mov_epi32(
      _mm512_castsi256_si512(_mm256_castps_si256(f)), __mmask16(_mm512_cmp_pd_mask(d, least, _CMP_LT_OQ)),
      _mm512_set1_epi32(static_cast<int>(0xFF800000u)))));
  return f;
}

__attribute__((target("avx512f"))) bool ToUnitAvx512(float* v, std::size_t n, double scale, double offset, float& max,
                                                     float& min) {
  const __m512d s = _mm512_set1_pd(scale);
  const __m512d o = _mm512_set1_pd(offset);
  __m512 hi = _mm512_set1_ps(-kInf), lo = _mm512_set1_ps(kInf);
  for (std::size_t i = 0; i < n; i += 16) {
    const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512 x = _mm512_maskz_loadu_ps(m, v + i);
    const __mmask16 finite = Finite16(x) & m;
    const __m256 lo8 = _mm512_castps512_ps256(x);
    // The upper half is taken out as four doubles because the extract of eight floats needs
    // AVX-512DQ.
    const __m256 hi8 = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1));
    // Product, narrowing, sum, narrowing: the steps of ToUnitPlain in the same order, eight lanes
    // at a time. A fused multiply-add would skip the middle rounding and change bits.
    const __m256 a = Narrow8(_mm512_add_round_pd(
        _mm512_cvtps_pd(Narrow8(_mm512_mul_round_pd(_mm512_cvtps_pd(lo8), s, TALMIK7_RN))), o, TALMIK7_RN));
    const __m256 b = Narrow8(_mm512_add_round_pd(
        _mm512_cvtps_pd(Narrow8(_mm512_mul_round_pd(_mm512_cvtps_pd(hi8), s, TALMIK7_RN))), o, TALMIK7_RN));
    const __m512 y =
        _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(a)), _mm256_castps_pd(b), 1));
    // Only lanes that were finite on entry are written, so markers keep their bits. The range
    // below also drops lanes that overflowed in the conversion.
    _mm512_mask_storeu_ps(v + i, finite, y);
    Widen16(hi, lo, y, Finite16(y) & finite);
  }
  return Fold(hi, lo, max, min);
}

__attribute__((target("avx512f"))) bool ClampAvx512(float* v, std::size_t n, bool keepPlusInfinity, float upper,
                                                    float lower, float& max, float& min) {
  const __m512 minusInf = _mm512_set1_ps(-kInf);
  const __m512 plusInf = _mm512_set1_ps(kInf);
  const __m512 up = _mm512_set1_ps(upper);
  const __m512 down = _mm512_set1_ps(lower);
  const bool hasUpper = std::isfinite(upper);
  const bool hasLower = std::isfinite(lower);
  __m512 hi = _mm512_set1_ps(-kInf), lo = _mm512_set1_ps(kInf);
  for (std::size_t i = 0; i < n; i += 16) {
    const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    __m512 x = _mm512_maskz_loadu_ps(m, v + i);
    __mmask16 bad = _mm512_cmp_ps_mask(x, x, _CMP_UNORD_Q);
    if (!keepPlusInfinity) bad |= _mm512_cmp_ps_mask(x, plusInf, _CMP_EQ_OQ);
    x = _mm512_mask_mov_ps(x, bad, minusInf);
    // Taken once, before the clamps; it stays valid because a limit is applied only when it is
    // finite.
    const __mmask16 finite = Finite16(x);
    if (hasUpper) x = _mm512_mask_mov_ps(x, finite & _mm512_cmp_ps_mask(x, up, _CMP_GT_OQ), up);
    if (hasLower) x = _mm512_mask_mov_ps(x, finite & _mm512_cmp_ps_mask(x, down, _CMP_LT_OQ), down);
    _mm512_mask_storeu_ps(v + i, m, x);
    Widen16(hi, lo, x, finite & m);
  }
  return Fold(hi, lo, max, min);
}
#undef TALMIK7_RN
#endif

}  // namespace

void AllowVectorValueLoops(bool allow) { vectorsAllowed.store(allow, std::memory_order_relaxed); }

void MakeMarkersUniform(float* v, std::size_t n, bool keepPlusInfinity) {
#ifdef TALMIK7_VALUES_AVX512
  if (UseAvx512()) return MarkersAvx512(v, n, keepPlusInfinity);
#endif
  MarkersPlain(v, n, keepPlusInfinity);
}

void WidenByFinite(const float* v, std::size_t n, float& max, float& min) {
#ifdef TALMIK7_VALUES_AVX512
  // max == max is false for NaN. A NaN bound goes to the plain loop, where no comparison ever
  // replaces it.
  if (UseAvx512() && max == max && min == min && WidenAvx512(v, n, max, min)) return;
#endif
  WidenPlain(v, n, max, min);
}

void ToUnitAndWiden(float* v, std::size_t n, double scale, double offset, float& max, float& min) {
#ifdef TALMIK7_VALUES_AVX512
  if (UseAvx512() && max == max && min == min) {
    const float heldMax = max, heldMin = min;
    if (ToUnitAvx512(v, n, scale, offset, max, min)) return;
    // The values are converted: only the range is worked out again.
    max = heldMax;
    min = heldMin;
    // Converting again would scale twice: with scale 2 and offset 0, a 3 already turned into 6
    // would become 12.
    return WidenPlain(v, n, max, min);
  }
#endif
  ToUnitPlainAndWiden(v, n, scale, offset, max, min);
}

void UniformClampAndWiden(float* v, std::size_t n, bool keepPlusInfinity, float upper, float lower, float& max,
                          float& min) {
#ifdef TALMIK7_VALUES_AVX512
  if (UseAvx512() && max == max && min == min) {
    const float heldMax = max, heldMin = min;
    if (ClampAvx512(v, n, keepPlusInfinity, upper, lower, max, min)) return;
    max = heldMax;
    min = heldMin;
    // The array already holds the clamped values, so a plain pass over it gives the range
    // ClampPlain would have found.
    return WidenPlain(v, n, max, min);
  }
#endif
  ClampPlain(v, n, keepPlusInfinity, upper, lower, max, min);
}

}  // namespace talmik7
