#pragma once
// What the source's video encoders have in common: each takes the next
// picture through a fill callback on 4:2:0 planes and gives back the payload
// of one video message, in the form the receiver reads for its FourCC.
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/source_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

struct encoded_frame {
    std::vector<std::uint8_t> payload;  // what the video message carries after its kind header
    bool keyframe = false;
};

class video_encoder {
public:
    virtual ~video_encoder() = default;

    virtual const std::string& name() const = 0;
    virtual std::uint32_t fourcc() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Lets `fill` write the next picture, encodes it (a keyframe when asked
    // or when the encoder decides) and returns its payload; `sequence` goes
    // into the payload where its format has a place for it. An empty
    // payload when the encoder failed or held the frame back.
    virtual encoded_frame encode(const std::function<void(const planes_420&)>& fill, bool keyframe,
                                 std::uint16_t sequence) = 0;
};

// The encoder of `codec` for pictures of width x height; `name` picks the
// libavcodec H.264 encoder (empty: the first that opens) and is not used by
// the intra codec, whose FourCC's digit is `kvq_mode`. Null with `error`
// filled when none opens.
std::unique_ptr<video_encoder> open_video_encoder(e_codec codec, const std::string& name, int width, int height,
                                                  int rate_n, int rate_d, std::string* error, char kvq_mode = '2');

}  // namespace Zurudezave::ZAV::TestSource
