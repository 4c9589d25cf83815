#pragma once
// What the intra codec's decode fuzz targets share: one decoder context for
// the whole run, with its processor mask kept in a scratch registry, and the
// frame's shape read from the first bytes of an input.
#include "codec/vantrel/frame/codec_context.h"
#include "platform/testing/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vantrel_fuzz {

// Byte 0 picks the FourCC, bytes 1 and 3 the width and height (1 to 256),
// byte 5 holds the target's own choices (bit 0: reference mode); the frame
// follows the six bytes.
inline constexpr std::size_t shape_bytes = 6;

struct frame_shape {
    std::uint32_t fourcc;
    std::int32_t width, height;
    std::uint8_t options;
    bool reference() const { return options & 1; }
};

inline frame_shape read_shape(const std::uint8_t* data)
{
    static constexpr char digits[] = {'0', '1', '2', '3', '4', '5', '7', '9'};
    return {vantrel::make_fourcc('K', 'V', 'Q', digits[data[0] & 7]), 1 + ((data[1] | data[2] << 8) & 255),
            1 + ((data[3] | data[4] << 8) & 255), data[5]};
}

// Points the registry store at a fresh folder of this run's own, removed when
// the run ends, so that runs side by side or one after another never share
// the settings the context writes.
inline void scratch_registry()
{
    static const platform::testing::temp_dir dir;
    setenv("ZAV_REGISTRY_DIR", dir.path().c_str(), 1);
}

// The run's context, made once after `install` has registered the decoders.
inline vantrel::codec_context& context(void (*install)())
{
    static std::unique_ptr<vantrel::codec_context> c = [&] {
        scratch_registry();
        install();
        return std::make_unique<vantrel::codec_context>();
    }();
    return *c;
}

}  // namespace vantrel_fuzz
