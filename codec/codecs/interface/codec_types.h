#pragma once
// The by-value records of the codec interface: what a codec reads (the
// payload), where it writes (the destination), and how its caller steers the
// choice of codec. None of them owns memory.
#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {

// A frame's payload: the first byte and a signed length. A negative length is
// never valid; codecs refuse it.
struct frame_data {
    const std::uint8_t* data = nullptr;
    std::int64_t length = 0;
};

// A destination. For pictures `stride_or_size` holds the row stride in bytes
// (its low 32 bits are used); for compressed output it is the capacity in
// bytes; audio codecs use it as the byte distance between planar channels.
struct frame_buffer {
    std::uint8_t* data = nullptr;
    std::int64_t stride_or_size = 0;

    std::int32_t stride() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(stride_or_size)); }
};

// The decoder preference word.
using decoder_flags = std::uint64_t;
constexpr decoder_flags decoder_flag_hardware = 1;
constexpr decoder_flags decoder_flag_software = 2;
constexpr decoder_flags decoder_flag_licensed = 4;

// One entry of the preferred GPU list.
struct preferred_gpu {
    enum compare_mode : std::int32_t { e_substr = 0, e_equal = 1 };
    std::string name;
    std::int32_t compare = e_equal;
};

using preferred_gpu_list = std::vector<preferred_gpu>;

}  // namespace Zurudezave::ZAV::Codecs
