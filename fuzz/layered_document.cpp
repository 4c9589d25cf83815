// Layered documents read from memory: every layer decoded, the layer tree
// built and drawn onto a small target; the same bytes parsed as text engine
// data. The limits keep one input's memory to
// a few MiB, so that amplification fails the run as a crash does.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kelvo/bitmaps/layered/layer.h"
#include "kelvo/bitmaps/layered/layered_reader.h"
#include "kelvo/bitmaps/layered/text_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kelvo::Bitmaps;
    io::layered_limits limits;
    limits.max_side = 2048;
    limits.max_inflated_bytes = 8u << 20;
    limits.max_decoded_bytes = 24u << 20;
    limits.max_group_depth = 16;
    io::layered_reader doc(data, size, limits);
    const int count = static_cast<int>(doc.layers_read());
    for (int i = 0; i < count; ++i) {
        const auto& l = doc[i];
        (void)l.bitmap_u8();
        (void)l.mask_u8();
        (void)l.text();
    }
    auto root = std::make_shared<layered::layer>();
    if (doc.make_layered(root)) {
        bitmap<pixel_bgra_u8> target(64, 64);
        target = pixel_bgra_u8{10, 20, 30, 255};
        const int position[2] = {-8, -8};
        root->over(target, position);
    }
    const io::text_engine_parser text(data, size);
    (void)text.info();
    return 0;
}
