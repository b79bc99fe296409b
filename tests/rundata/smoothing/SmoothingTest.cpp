#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "rundata/Smoothing.h"

using namespace talmik7;

namespace {
constexpr float kNone = -std::numeric_limits<float>::infinity();

// Energy of the DFT bins [from, to) computed directly, as a reference that
// shares nothing with the FFT under test.
double BandEnergy(const std::vector<float>& v, std::size_t from, std::size_t to) {
  const std::size_t n = v.size();
  double e = 0;
  for (std::size_t k = from; k < to; ++k) {
    std::complex<double> s = 0;
    for (std::size_t t = 0; t < n; ++t) s += static_cast<double>(v[t]) * std::polar(1.0, -2 * M_PI * k * t / n);
    e += std::norm(s);
  }
  return e;
}
}  // namespace

TEST(Smoothing, ComplexAndRealFftMatchADirectTransformAndInvert) {
  constexpr unsigned h = 8;
  std::vector<float> x(2 * h);
  for (unsigned i = 0; i < 2 * h; ++i) x[i] = std::sin(0.7f * i) + 0.3f * i - (i % 3);
  std::vector<float> y = x;
  RealFFT(y.data(), h, 1);
  // Bins 1..h-1 of the real transform sit in pairs; bins 0 and h packed in y[0], y[1].
  for (unsigned k = 0; k <= h; ++k) {
    std::complex<double> s = 0;
    for (unsigned t = 0; t < 2 * h; ++t) s += static_cast<double>(x[t]) * std::polar(1.0, M_PI * k * t / h);
    if (k == 0) {
      EXPECT_NEAR(y[0], s.real(), 1e-3);
    } else if (k == h) {
      EXPECT_NEAR(y[1], s.real(), 1e-3);
    } else {
      EXPECT_NEAR(y[2 * k], s.real(), 1e-3) << k;
      EXPECT_NEAR(y[2 * k + 1], s.imag(), 1e-3) << k;
    }
  }
  RealFFT(y.data(), h, -1);
  for (unsigned i = 0; i < 2 * h; ++i) EXPECT_NEAR(y[i] / h, x[i], 1e-4);

  std::vector<float> c = x;
  ComplexFFT(c.data(), h, 1);
  ComplexFFT(c.data(), h, -1);
  for (unsigned i = 0; i < 2 * h; ++i) EXPECT_NEAR(c[i] / h, x[i], 1e-4);
}

TEST(Smoothing, LeavesWhatItMustNotTouch) {
  std::vector<float> v = {1, 5, 2, 8, 3, 9, 4};
  std::vector<float> same = v;
  EXPECT_EQ(SmoothData(v.data(), v.size(), 0), 0);
  EXPECT_EQ(v, same);

  std::vector<float> none(50, kNone);
  EXPECT_EQ(SmoothData(none.data(), none.size(), 5), 0);
  for (float f : none) EXPECT_EQ(f, kNone);

  // One finite value between gaps is shorter than the width at level 1.
  std::vector<float> single = {0, kNone, 7, kNone, 0};
  EXPECT_EQ(SmoothData(single.data(), single.size(), 1), 0);
  EXPECT_EQ(single[2], 7);

  // A straight line comes back as it was.
  std::vector<float> line(300);
  for (unsigned i = 0; i < line.size(); ++i) line[i] = 3.0f + 0.25f * i;
  std::vector<float> orig = line;
  for (unsigned level = 1; level <= 5; ++level) {
    EXPECT_EQ(SmoothData(line.data(), line.size(), level), 0);
    for (unsigned i = 0; i < line.size(); ++i) ASSERT_NEAR(line[i], orig[i], 1e-4 * std::abs(orig[i]) + 1e-4);
  }
}

TEST(Smoothing, EndsNeverChangeAndLongStretchesAreReported) {
  std::vector<float> v(400);
  for (unsigned i = 0; i < v.size(); ++i) v[i] = (i % 2) ? 10.0f : -10.0f;
  const float first = v.front(), last = v.back();
  for (unsigned level = 1; level <= 5; ++level) {
    SmoothData(v.data(), v.size(), level);
    EXPECT_EQ(v.front(), first);
    EXPECT_EQ(v.back(), last);
  }

  std::vector<float> big(16382, 1.0f);  // a stretch of 16380 values between the two ends
  big[100] = 5.0f;
  EXPECT_EQ(SmoothData(big.data(), big.size(), 5), kSmoothTooLong);
  EXPECT_EQ(big[100], 5.0f);
}

TEST(Smoothing, NoisySineLosesHighFrequenciesAndKeepsItsShape) {
  constexpr unsigned n = 512;
  std::vector<float> v(n);
  unsigned seed = 12345;
  for (unsigned i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    float noise = ((seed >> 16) % 2001) / 1000.0f - 1.0f;
    v[i] = 20.0f * std::sin(2 * static_cast<float>(M_PI) * 3 * i / n) + 2.0f * noise;
  }
  std::vector<float> before = v;
  EXPECT_EQ(SmoothData(v.data(), n, 5), 0);
  const double highBefore = BandEnergy(before, 40, n / 2), highAfter = BandEnergy(v, 40, n / 2);
  const double lowBefore = BandEnergy(before, 1, 6), lowAfter = BandEnergy(v, 1, 6);
  EXPECT_LT(highAfter, 0.1 * highBefore);
  EXPECT_NEAR(lowAfter / lowBefore, 1.0, 0.1);
}

namespace {

// The transforms as first written: pairs in the order of the trigonometric
// recurrence, one at a time, in the same precisions.
void ReferenceComplexFFT(float* data, unsigned h, int sign) {
  for (unsigned i = 1, j = 0; i < h; ++i) {
    unsigned bit = h >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
  }
  for (unsigned half = 1; half < h; half *= 2) {
    const double theta = 6.28318530717959 / (sign * 2.0 * half);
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

std::vector<float> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<std::int32_t>(seed)) * 1e-7f;
  }
  return v;
}

}  // namespace

// The transform works span by span from factor tables, with vector
// instructions where the processor has them: every path must give the bits
// of the one-pair-at-a-time form, in both directions, at every size, and
// the factor tables must follow changes of size and direction.
TEST(Smoothing, ComplexFftGivesTheBitsOfThePlainFormOnEveryPath) {
  for (bool avx : {true, false}) {
    AllowAvxInFft(avx);
    for (unsigned h : {2u, 4u, 8u, 64u, 1024u, 4096u, 16u})
      for (int sign : {1, -1}) {
        std::vector<float> a = Noise(2 * h, h * 7 + static_cast<unsigned>(sign + 1));
        std::vector<float> b = a;
        ComplexFFT(a.data(), h, sign);
        ReferenceComplexFFT(b.data(), h, sign);
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)))
            << "h " << h << " sign " << sign << " avx " << avx;
      }
  }
  AllowAvxInFft(true);
}

// Each width of vector instructions the processor offers (AVX-512 included)
// gives the bits of the one-pair-at-a-time form, and smoothing gives the
// same bits at every width.
TEST(Smoothing, EveryVectorWidthGivesTheSameBits) {
  std::vector<float> smoothedPlain;
  for (FftVectors widest : {FftVectors::Sse2, FftVectors::Avx, FftVectors::Avx512}) {
    LimitFftVectors(widest);
    for (unsigned h : {2u, 4u, 8u, 16u, 32u, 2048u})
      for (int sign : {1, -1}) {
        std::vector<float> a = Noise(2 * h, h * 3 + static_cast<unsigned>(sign + 1));
        std::vector<float> b = a;
        ComplexFFT(a.data(), h, sign);
        ReferenceComplexFFT(b.data(), h, sign);
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)))
            << "h " << h << " sign " << sign << " width " << static_cast<int>(widest);
      }
    std::vector<float> v = Noise(3000, 11);
    v[1000] = -std::numeric_limits<float>::infinity();
    SmoothData(v.data(), static_cast<unsigned>(v.size()), 3);
    if (smoothedPlain.empty()) smoothedPlain = v;
    EXPECT_EQ(0, std::memcmp(v.data(), smoothedPlain.data(), v.size() * sizeof(float)))
        << "width " << static_cast<int>(widest);
  }
  LimitFftVectors(FftVectors::Avx512);
}
