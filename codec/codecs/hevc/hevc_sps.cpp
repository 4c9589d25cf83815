#include "codec/codecs/hevc/hevc_sps.h"

namespace Zurudezave::ZAV::Codecs {

namespace {

// Most-significant-bit-first reader over NAL payload bytes that drops the
// emulation-prevention byte (0x03 after two zero bytes) as it goes. Past the
// end of the buffer it reads zero bits, never a byte beyond it.
struct hevc_bit_reader {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t position = 0;
    std::uint32_t bits = 0;   // valid bits at the top
    int valid = 0;
    bool zero1 = false;       // the previous byte was 0
    bool zero2 = false;       // the two previous bytes were 0

    void refill()
    {
        while (valid < 25 && position < length) {
            const std::uint8_t byte = data[position++];
            if (byte == 0x03 && zero2) {
                zero1 = zero2 = false;
                continue;
            }
            bits |= std::uint32_t(byte) << (24 - valid);
            valid += 8;
            zero2 = zero1 && byte == 0;
            zero1 = byte == 0;
        }
    }

    // n from 1 to 16.
    std::uint32_t read(int n)
    {
        refill();
        const std::uint32_t value = bits >> (32 - n);
        bits <<= n;
        valid = valid > n ? valid - n : 0;
        return value;
    }

    void skip(int n)
    {
        while (n > 16) {
            read(16);
            n -= 16;
        }
        if (n > 0) read(n);
    }

    bool exhausted() const { return valid == 0 && position >= length; }

    // Unsigned Exp-Golomb. A code that runs off the end of the buffer reads 0.
    std::uint32_t read_ue()
    {
        int zeros = 0;
        while (read(1) == 0) {
            if (exhausted() || ++zeros == 32) return 0;
        }
        std::uint64_t value = (std::uint64_t(1) << zeros) - 1;
        std::uint64_t suffix = 0;
        for (int left = zeros; left > 0;) {
            const int n = left > 16 ? 16 : left;
            suffix = (suffix << n) | read(n);
            left -= n;
        }
        value += suffix;
        return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(value);
    }
};

// Index just past the next start code (00 00 01, also the tail of 00 00 00 01)
// at or after `from`, or length when there is none. The window sees the bytes
// as the bit reader would, without emulation-prevention bytes.
std::uint32_t find_start_code(const std::uint8_t* data, std::uint32_t length, std::uint32_t from)
{
    std::uint32_t window = 0xFFFFFFu;
    bool zero1 = false, zero2 = false;
    for (std::uint32_t i = from; i < length; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == 0x03 && zero2) {
            zero1 = zero2 = false;
            continue;
        }
        window = ((window << 8) | byte) & 0xFFFFFFu;
        zero2 = zero1 && byte == 0;
        zero1 = byte == 0;
        if (window == 0x000001u) return i + 1;
    }
    return length;
}

constexpr std::uint8_t sps_nal_mask = 0x7E;
constexpr std::uint8_t sps_nal_value = 33 << 1;

}  // namespace

bool hevc_sps_high_bit_depth(const std::uint8_t* data, std::uint32_t length, bool* found)
{
    if (!data || length == 0) return false;

    std::uint32_t header = find_start_code(data, length, 0);
    while (header < length && (data[header] & sps_nal_mask) != sps_nal_value)
        header = find_start_code(data, length, header + 1);
    if (header >= length || length - header < 6) return false;

    hevc_bit_reader r;
    r.data = data + header + 2;
    r.length = length - header - 2;

    r.skip(4);                                  // sps_video_parameter_set_id
    const int sub_layers = int(r.read(3));      // sps_max_sub_layers_minus1
    r.skip(1);                                  // sps_temporal_id_nesting_flag

    // profile_tier_level(1, sps_max_sub_layers_minus1)
    r.skip(2 + 1 + 5 + 32 + 48 + 8);
    bool profile_present[8] = {};
    bool level_present[8] = {};
    for (int i = 0; i < sub_layers; ++i) {
        profile_present[i] = r.read(1) != 0;
        level_present[i] = r.read(1) != 0;
    }
    if (sub_layers > 0)
        for (int i = sub_layers; i < 8; ++i) r.skip(2);  // reserved_zero_2bits
    for (int i = 0; i < sub_layers; ++i) {
        if (profile_present[i]) r.skip(88);
        if (level_present[i]) r.skip(8);
    }

    r.read_ue();                                // sps_seq_parameter_set_id
    if (r.read_ue() == 3) r.skip(1);            // chroma_format_idc, separate_colour_plane_flag
    r.read_ue();                                // pic_width_in_luma_samples
    r.read_ue();                                // pic_height_in_luma_samples
    if (r.read(1)) {                            // conformance_window_flag
        for (int i = 0; i < 4; ++i) r.read_ue();
    }
    const std::uint32_t luma_minus8 = r.read_ue();
    const std::uint32_t chroma_minus8 = r.read_ue();

    if (found) *found = true;
    return luma_minus8 != 0 || chroma_minus8 != 0;
}

}  // namespace Zurudezave::ZAV::Codecs
