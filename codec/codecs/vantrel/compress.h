#pragma once
// The intra encoder behind the codec interface: an uncompressed picture
// becomes one KVQ frame, its FourCC, quality and bitstream variant taken from
// the `compress` element of the frame's metadata (compress_settings.h). The
// coded frame waits in the wrapper until it is fetched.
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/vantrel/compress_settings.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "codec/vantrel/codec_engine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl::vantrel {

class compress final : public codec_interface::video {
public:
    // Usable for the encoder's input FourCCs when the record's metadata holds
    // a `compress` element naming an intra FourCC (or automatic), once an
    // intra codec engine exists.
    explicit compress(const video_frame_info& input,
                      std::shared_ptr<::vantrel::codec_engine> engine = ::vantrel::registered_codec_engine());
    ~compress() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

private:
    // What the current context was made for; any change makes a new one.
    struct context_key {
        std::int32_t xres = 0;
        std::int32_t yres = 0;
        std::int64_t frame_height = 0;
        bool whole_frame = true;
        std::uint32_t input_fourcc = 0;
        std::uint32_t output_fourcc = 0;
        std::int32_t quality = 0;
        bool v4 = false;
        bool operator==(const context_key&) const = default;
    };

    bool make_context(const context_key& key, std::uint32_t input_fourcc);
    void free_context();

    std::shared_ptr<::vantrel::codec_engine> engine_;
    ::vantrel::codec_context* context_ = nullptr;
    context_key key_;
    compress_settings settings_;  // the FourCC here becomes the one resolved for the last context
    std::vector<std::uint8_t> output_;
    std::int64_t pending_length_ = 0;
    std::int32_t pending_xres_ = 0;
    std::int32_t pending_yres_ = 0;
    std::uint32_t pending_fourcc_ = 0;
};

}  // namespace details::video_codec_impl::vantrel

video_codec_ptr vantrel_compress_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
