#include "recv/receiver/placeholder_picture.h"

#include "codec/vantrel/codec_engine.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr std::uint32_t fourcc_of(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
           std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

// A dark grey picture with a lighter centre panel: plainly not the source's
// video, and small once coded, since flat areas cost a few bits a block.
std::vector<std::uint8_t> placeholder_uyvy()
{
    constexpr int w = placeholder_width, h = placeholder_height;
    std::vector<std::uint8_t> uyvy(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = uyvy.data() + std::size_t(y) * w * 2;
        const bool panel_row = y >= h / 3 && y < 2 * h / 3;
        for (int x = 0; x < w; x += 2) {
            const bool panel = panel_row && x >= w / 3 && x < 2 * w / 3;
            const std::uint8_t luma = panel ? 150 : 48;
            row[2 * x] = 128;
            row[2 * x + 1] = luma;
            row[2 * x + 2] = 128;
            row[2 * x + 3] = luma;
        }
    }
    return uyvy;
}

std::vector<std::uint8_t> code_placeholder()
{
    // The decoders are needed too: the picture is shown by decoding it.
    if (!vantrel::init_intra_decoding()) return {};
    const std::shared_ptr<vantrel::codec_engine> engine = vantrel::registered_codec_engine();
    if (!engine) return {};
    vantrel::codec_context* context = engine->create_context();
    if (!context) return {};
    vantrel::bitmap_info_header format;
    format.width = placeholder_width;
    format.height = placeholder_height;
    format.bit_count = 16;
    format.compression = fourcc_of("UYVY");
    engine->set_fourcc(*context, fourcc_of("KVQ2"));
    std::vector<std::uint8_t> coded;
    if (engine->set_encode_format(*context, format, true) == 0) {
        const std::vector<std::uint8_t> picture = placeholder_uyvy();
        // The panel picture codes to a few tens of kilobytes; the room of a
        // whole UYVY picture is more than it can take.
        coded.resize(picture.size());
        const vantrel::source_planes in{picture.data(), nullptr, nullptr, placeholder_width * 2, 0};
        const std::int64_t length = engine->encode_frame(*context, coded, in);
        coded.resize(length > 0 && std::uint64_t(length) <= coded.size() ? std::size_t(length) : 0);
        coded.shrink_to_fit();
    }
    engine->free_encoder(context);
    return coded;
}

}  // namespace

std::span<const std::uint8_t> placeholder_picture()
{
    static const std::vector<std::uint8_t> coded = code_placeholder();
    return coded;
}

}  // namespace Zurudezave::ZAV::Zivurav
