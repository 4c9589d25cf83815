#pragma once
// How the intra codec wrappers describe an uncompressed picture to the codec:
// the bitmap header per FourCC (the decoder and the encoder sides differ in a
// few rows), and where each plane of a picture lies in one block of memory.
#include "codec/vantrel/codec_engine.h"

#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

enum class codec_side { e_decode, e_encode };

// The header for a picture of `fourcc`, width x height, on that side; nothing
// when that side has no such format.
std::optional<::vantrel::bitmap_info_header> picture_header(std::uint32_t fourcc, codec_side side,
                                                            std::int32_t width, std::int32_t height);

// The planes of a decoded picture of `height` rows in the destination.
::vantrel::picture_planes destination_planes(std::uint32_t fourcc, std::uint8_t* data, std::int32_t stride,
                                             std::int32_t height);

// The source picture of the encoder inside an uncompressed payload, its rows
// packed at the format's natural stride; nothing when the payload is too
// short to hold it or the format has no layout here.
std::optional<::vantrel::source_planes> source_planes(std::uint32_t fourcc, const std::uint8_t* data,
                                                      std::int64_t length, std::int32_t width,
                                                      std::int32_t height);

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
