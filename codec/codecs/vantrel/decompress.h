#pragma once
// The intra decoder behind the codec interface: a KVQ frame becomes a picture
// in any of the codec's output formats (UYVY or UYVA by default), or, from
// KVQ0 and KVQ2, an MPEG-2 intra picture (M2V1) behind a compressed frame
// header. The payload is read only at the fetch, so the caller keeps it alive
// and unchanged until then.
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "codec/vantrel/codec_engine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl::vantrel {

class decompress final : public codec_interface::video {
public:
    // Usable for KVQ0 to KVQ4, KVQ7 and KVQ9 with a payload length that is not
    // negative, once an intra codec engine exists.
    decompress(const video_frame_info& input, frame_data payload,
               std::shared_ptr<::vantrel::codec_engine> engine = ::vantrel::registered_codec_engine());
    ~decompress() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

private:
    struct setup {
        std::uint32_t fourcc = 0;  // 0: no context built
        bool extended = false;
        int aspect_code = 0;
        int frame_rate_code = 0;
        bool operator==(const setup&) const = default;
    };

    void free_contexts();
    bool build(const setup& wanted);
    bool write_mpeg2(const video_frame_info& wanted, frame_buffer destination, ::vantrel::payload_span payload);
    bool write_picture(std::uint32_t wanted_fourcc, frame_buffer destination, ::vantrel::payload_span payload);

    std::shared_ptr<::vantrel::codec_engine> engine_;
    ::vantrel::codec_context* context_ = nullptr;
    ::vantrel::mpeg2_context* mpeg2_ = nullptr;
    setup setup_;
    const std::uint8_t* pending_data_ = nullptr;
    std::int64_t pending_length_ = 0;
    bool pending_one_field_ = false;  // a single field given as a whole frame
    video_frame_info input_{};
    std::vector<std::uint8_t> one_field_copy_;
};

}  // namespace details::video_codec_impl::vantrel

video_codec_ptr vantrel_decompress_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
