// Low-pass smoothing of channel values in the frequency domain: each stretch
// of finite values is detrended, transformed with a real FFT, weighted down
// with a parabolic window whose width follows the smoothing level, and
// transformed back.
#pragma once

#include <cstdint>

namespace talmik7 {

// Result bit: a stretch was too long for the work buffer and stays unsmoothed.
constexpr std::uint16_t kSmoothTooLong = 0x1000;
// Work buffers stay below this many floats.
constexpr unsigned kSmoothBufferLimit = 16384;

// Smooths count values in place at level 0 (off) to 5. Non-finite values
// split the array into stretches; the first and last elements never change.
std::uint16_t SmoothData(float* values, unsigned count, std::uint32_t level);

// Smooths the first n values of y, whose length is a power of two not below
// n + 2 * pts.
void SmoothFFT(float* y, unsigned n, float pts);

// Real FFT of 2h values in place: sign +1 forward, -1 inverse (without the
// factor 1/h). The result packs the first and last real components into
// data[0] and data[1].
void RealFFT(float* data, unsigned h, int sign);

// In-place radix-2 FFT of h interleaved (real, imaginary) pairs; h a power of two.
void ComplexFFT(float* data, unsigned h, int sign);

// The widest vector instructions the transforms may use where the processor
// has them (AVX-512 by default); the results are the same bits either way.
enum class FftVectors { Sse2, Avx, Avx512 };
void LimitFftVectors(FftVectors widest);
// Whether the transforms may use AVX and AVX-512 (the default) or keep to SSE2.
void AllowAvxInFft(bool allow);

}  // namespace talmik7
