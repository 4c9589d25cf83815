#pragma once
// Writes skip-syntax rows code by code for the row decoders' tests: skip
// runs, flag and prefix bits as digits in reading order, DC codes and whole
// blocks through the encoder's code tables.
#include <cstdint>
#include <utility>
#include <vector>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel::testing {

struct skip_writer {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0);
    bit_writer w{bytes};

    skip_writer& digits(const char* d)
    {
        for (; *d; ++d)
            if (*d != ' ') w.put(*d == '1', 1);
        return *this;
    }
    // A run of flat macroblocks: escapes of 31, then the count's code.
    skip_writer& run(unsigned n)
    {
        for (; n >= 31; n -= 31) digits("00000");
        unsigned k = 0;
        while ((2u << k) - 1 <= n) ++k;
        w.put(0, k);
        w.put(1, 1);
        w.put(n - ((1u << k) - 1), k);
        return *this;
    }
    // A DC code alone (difference = predictor - DC).
    skip_writer& dc(bool chroma, int difference)
    {
        const vlc_tables& t = codec_tables();
        const unsigned i = static_cast<unsigned>(difference + 2048);
        if (chroma) w.put(t.dc_chroma_codes[i], t.dc_chroma_lengths[i]);
        else w.put(t.dc_luma_codes[i], t.dc_luma_lengths[i]);
        return *this;
    }
    // A block in full: DC, AC codes (scan position, level), end of block.
    skip_writer& block(bool chroma, int difference, std::vector<std::pair<int, int>> ac = {})
    {
        std::int16_t scan[64] = {};
        scan[0] = static_cast<std::int16_t>(difference);
        for (auto [position, level] : ac) scan[position] = static_cast<std::int16_t>(level);
        write_block_codes(w, scan, chroma, codec_tables());
        return *this;
    }
    std::uint32_t size() const { return w.byte_length(); }
};

}  // namespace vantrel::testing
