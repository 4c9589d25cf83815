#pragma once
// Audio sample-format conversion, always to or from 32-bit float, with a gain.
//
// Planar blocks hold one run of samples per channel; channel c starts at the
// block pointer plus c * stride bytes (stride signed, so channels may run
// downwards). Interleaved blocks hold sample j of channel c at element
// j * channels + c. Arguments: source, source stride (planar sources only),
// destination, destination stride (planar destinations only), samples per
// channel, channels, gain. A count of 0 or less converts nothing.
//
// The scale is gain times the format's full-scale factor, one single-precision
// product per call. Integer results are clamped to the format's range and
// truncated toward zero; a NaN sample gives the top of the range. s24 samples
// are 3 bytes, least significant first. Source and destination must not
// overlap, except that float_planar_to_float_planar may run in place.
#include <cstdint>

namespace fxlib {

void u8_planar_to_float_planar(const uint8_t* source, int32_t source_stride, float* destination,
                               int32_t destination_stride, int32_t samples, int32_t channels, float gain);
void s16_planar_to_float_planar(const int16_t* source, int32_t source_stride, float* destination,
                                int32_t destination_stride, int32_t samples, int32_t channels, float gain);
void s32_planar_to_float_planar(const int32_t* source, int32_t source_stride, float* destination,
                                int32_t destination_stride, int32_t samples, int32_t channels, float gain);
void double_planar_to_float_planar(const double* source, int32_t source_stride, float* destination,
                                   int32_t destination_stride, int32_t samples, int32_t channels, float gain);
// Copies instead of multiplying when the gain is exactly 1 or not a number;
// with two or more channels whose strides both equal samples * 4 the block is
// one run. A copy onto itself writes nothing.
void float_planar_to_float_planar(const float* source, int32_t source_stride, float* destination,
                                  int32_t destination_stride, int32_t samples, int32_t channels, float gain);

void float_planar_to_u8_interleaved(const float* source, int32_t source_stride, uint8_t* destination,
                                    int32_t samples, int32_t channels, float gain);
void float_planar_to_u8_planar(const float* source, int32_t source_stride, uint8_t* destination,
                               int32_t destination_stride, int32_t samples, int32_t channels, float gain);
void float_planar_to_s16_interleaved(const float* source, int32_t source_stride, int16_t* destination,
                                     int32_t samples, int32_t channels, float gain);
// Writes exactly 3 * samples * channels bytes.
void float_planar_to_s24_interleaved(const float* source, int32_t source_stride, uint8_t* destination,
                                     int32_t samples, int32_t channels, float gain);
void float_planar_to_float_interleaved(const float* source, int32_t source_stride, float* destination,
                                       int32_t samples, int32_t channels, float gain);
void float_planar_to_s32_interleaved(const float* source, int32_t source_stride, int32_t* destination,
                                     int32_t samples, int32_t channels, float gain);

void u8_interleaved_to_float_planar(const uint8_t* source, float* destination, int32_t destination_stride,
                                    int32_t samples, int32_t channels, float gain);
void s16_interleaved_to_float_planar(const int16_t* source, float* destination, int32_t destination_stride,
                                     int32_t samples, int32_t channels, float gain);
void s16_interleaved_to_u8_planar(const int16_t* source, uint8_t* destination, int32_t destination_stride,
                                  int32_t samples, int32_t channels, float gain);
void s32_interleaved_to_float_planar(const int32_t* source, float* destination, int32_t destination_stride,
                                     int32_t samples, int32_t channels, float gain);
void float_interleaved_to_float_planar(const float* source, float* destination, int32_t destination_stride,
                                       int32_t samples, int32_t channels, float gain);
void float_interleaved_to_u8_planar(const float* source, uint8_t* destination, int32_t destination_stride,
                                    int32_t samples, int32_t channels, float gain);
void double_interleaved_to_float_planar(const double* source, float* destination, int32_t destination_stride,
                                        int32_t samples, int32_t channels, float gain);

// The name under which the audio resampler applies its output gain in place
// (rows of float samples); the same kernel.
inline void float_planar_copy(const float* source, int32_t source_stride, float* destination,
                              int32_t destination_stride, int32_t samples, int32_t rows, float gain)
{
    float_planar_to_float_planar(source, source_stride, destination, destination_stride, samples, rows, gain);
}

}  // namespace fxlib
