#pragma once
// Stand-in slice coders for the frame layer's tests: an encoder writes a few
// bytes that name its field, slice and first input byte; a decoder records
// what it was given. Installing them fills every slot of the table; the guard
// restores the table as it was.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/slice_coders.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace vantrel::testing {

struct recorded_slice {
    int field = -1;
    std::size_t size = 0;
    std::uint8_t first = 0;
    int quality = 0;
    bool code_delta = false;
};

inline recorded_slice decoded[2][4];
inline std::atomic<int> decode_calls{0};

// Slice data: 1 + slice + 2 x field bytes, each 0x40 + field x 4 + slice,
// then the first byte of plane 0 (what the slice saw of the picture).
inline bool fake_encoder(codec_context&, slice_output& out, const encode_planes& in, int field, int slice,
                         std::span<std::uint8_t>)
{
    const std::size_t n = std::size_t(1 + slice + 2 * field) + 1;
    if (n > out.capacity) return false;
    std::memset(out.data, 0x40 + field * 4 + slice, n - 1);
    out.data[n - 1] = in.plane0 ? in.plane0[0] : 0;
    out.used = n;
    return true;
}

inline bool fake_decoder(codec_context& c, const decode_planes& out, slice_input in, int field, int slice,
                         std::span<std::uint8_t>)
{
    decode_calls.fetch_add(1, std::memory_order_relaxed);
    decoded[field][slice] = {field, in.size, in.size ? in.data[0] : std::uint8_t(0), c.quality, c.code_delta};
    if (out.plane0) out.plane0[slice] = std::uint8_t(0x80 + slice);
    return true;
}

inline void fake_row_kernel(kernel_context& k)
{
    // One byte of data per row: the row's first input byte.
    if (k.stream_bytes < 4) {
        k.status = 1;
        return;
    }
    k.stream[3] = k.plane0[0];
    k.bit_position = 32;
}

class fake_coders_guard {
public:
    fake_coders_guard() : saved_(slice_coders())
    {
        auto& t = slice_coders();
        for (auto& d : t.encoders)
            for (auto& s : d)
                for (auto& a : s) a = &fake_encoder;
        for (auto& d : t.decoders)
            for (auto& s : d)
                for (auto& a : s) a = &fake_decoder;
        for (auto& d : t.steppers)
            for (auto& s : d)
                for (auto& a : s) a = nullptr;  // the fakes decode a slice in one step
        t.reference_encoder = &fake_encoder;
        t.encode_macroblock_row = &fake_row_kernel;
        std::memset(decoded, 0, sizeof decoded);
        decode_calls = 0;
    }
    ~fake_coders_guard() { slice_coders() = saved_; }

private:
    slice_coder_table saved_;
};

}  // namespace vantrel::testing
