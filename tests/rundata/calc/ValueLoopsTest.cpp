// The passes over channel values give the same bits with vector
// instructions as one value at a time, on values full of the cases that
// differ: no-value markers, NaN, zeros of both signs, values that leave the
// float range in a unit, and lengths that end part way through a vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "NoValue.h"
#include "rundata/ValueLoops.h"

using namespace talmik7;

namespace {

// sign > 0: every value made non-negative, < 0 non-positive (a range
// ending at a zero), 0 as drawn.
std::vector<float> Awkward(std::size_t n, std::uint32_t seed, bool withZeros, int sign) {
  const float special[] = {
      kInf, -kInf, std::nanf(""), 0.0f, -0.0f, 3.0e38f, -3.0e38f, 1e-42f, std::numeric_limits<float>::max()};
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint32_t pick = seed >> 24;
    if (pick < 40)
      x = special[withZeros ? pick % 9 : pick % 3];
    else
      x = static_cast<float>(static_cast<std::int32_t>(seed)) * 1e-6f;
    if (sign != 0 && !std::isnan(x) && (x < 0.0f) != (sign < 0)) x = -x;
  }
  return v;
}

struct Outcome {
  std::vector<float> values;
  float max, min;
  bool operator==(const Outcome& o) const {
    return values.size() == o.values.size() &&
           (values.empty() || std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0) &&
           std::memcmp(&max, &o.max, sizeof max) == 0 && std::memcmp(&min, &o.min, sizeof min) == 0;
  }
};

}  // namespace

TEST(ValueLoops, VectorAndPlainFormsGiveTheSameBits) {
  using Pass = void (*)(std::vector<float>&, float&, float&);
  const Pass passes[] = {
      [](std::vector<float>& v, float&, float&) { MakeMarkersUniform(v.data(), v.size(), false); },
      [](std::vector<float>& v, float&, float&) { MakeMarkersUniform(v.data(), v.size(), true); },
      [](std::vector<float>& v, float& hi, float& lo) { WidenByFinite(v.data(), v.size(), hi, lo); },
      [](std::vector<float>& v, float& hi, float& lo) { ToUnitAndWiden(v.data(), v.size(), 0.7457, 3.5, hi, lo); },
      [](std::vector<float>& v, float& hi, float& lo) { ToUnitAndWiden(v.data(), v.size(), 1e30, -1.0, hi, lo); },
      [](std::vector<float>& v, float& hi, float& lo) { ToUnitAndWiden(v.data(), v.size(), -1.0, 0.0, hi, lo); },
      [](std::vector<float>& v, float& hi, float& lo) { ToUnitAndWiden(v.data(), v.size(), 1.000000001, 0.0, hi, lo); },
      [](std::vector<float>& v, float& hi, float& lo) {
        UniformClampAndWiden(v.data(), v.size(), false, 500.0f, -kInf, hi, lo);
      },
      [](std::vector<float>& v, float& hi, float& lo) {
        UniformClampAndWiden(v.data(), v.size(), true, kInf, -20.0f, hi, lo);
      },
  };
  std::size_t checked = 0;
  for (std::size_t p = 0; p < std::size(passes); ++p)
    for (std::size_t n : {0u, 1u, 5u, 15u, 16u, 17u, 33u, 1000u})
      for (bool zeros : {false, true})
        for (float held : {-kInf, 0.0f, 12.0f})
          for (int sign : {0, 1, -1}) {
            auto run = [&](bool vectors) {
              AllowVectorValueLoops(vectors);
              Outcome o{Awkward(n, static_cast<std::uint32_t>(n * 31 + p), zeros, sign), held, -held};
              passes[p](o.values, o.max, o.min);
              return o;
            };
            const Outcome plain = run(false);
            EXPECT_TRUE(run(true) == plain)
                << "pass " << p << " n " << n << " zeros " << zeros << " held " << held << " sign " << sign;
            ++checked;
          }
  AllowVectorValueLoops(true);
  EXPECT_EQ(checked, 9u * 8u * 2u * 3u * 3u);
}
