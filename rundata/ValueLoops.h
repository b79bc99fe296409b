// The passes over a channel's values that every computation makes, with
// vector instructions where the processor has AVX-512 and one value at a
// time elsewhere; both give the same bits.
#pragma once

#include <cstddef>

namespace talmik7 {

// NaN, and +infinity unless keepPlusInfinity, become -infinity.
void MakeMarkersUniform(float* v, std::size_t n, bool keepPlusInfinity);

// Widens max and min by the finite values, one at a time in order: a value
// equal to the one held does not replace it.
void WidenByFinite(const float* v, std::size_t n, float& max, float& min);

// Each finite value v becomes float(float(v * scale) + offset), a double
// beyond the float range becoming an infinity of its sign; then max and min
// are widened by the finite results.
void ToUnitAndWiden(float* v, std::size_t n, double scale, double offset, float& max, float& min);

// MakeMarkersUniform, then each finite value clamped to upper and lower
// (each applied where it is finite) and max and min widened by it.
void UniformClampAndWiden(float* v, std::size_t n, bool keepPlusInfinity, float upper, float lower, float& max,
                          float& min);

// Whether the passes may use AVX-512 where the processor has it (the
// default); the results are the same bits either way.
void AllowVectorValueLoops(bool allow);

}  // namespace talmik7
