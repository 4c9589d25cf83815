#pragma once
// A decoder for the latency test's decode thread, scripted by the test: it
// answers each submission with a UYVY picture of the swatch colour that the
// frame's last payload byte names (0 the colour for flip state false, 1 the
// one for true, anything else grey), and can hold pictures back, refuse,
// fail its fetches or give pictures no record asked for.
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "app/tester/decode_session.h"

namespace latency_app::testing {

namespace zc = Zurudezave::ZAV::Codecs;
using codec_info = Zurudezave::ZAV::video_frame_info;

struct decoder_script {
    std::mutex mutex;
    // What the decode thread did.
    int created = 0;
    zc::decoder_flags first_flags = ~zc::decoder_flags{0};
    int submitted = 0;
    int fetches = 0;
    // What the decoder does.
    bool refuse = false;       // submit_frame fails
    bool no_pictures = false;  // submit_frame takes the frame and gives nothing
    bool fail_fetch = false;
    int hold_back = 0;         // submissions whose pictures wait for the next one
    int64_t stray_timestamp = -1;  // the next picture carries this timestamp
    int32_t out_width = 0, out_height = 0;  // 0: the frame's own size

    int count(int decoder_script::*field) {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*field;
    }
};

// Swatch colours as the tracker keys them from RGB.
struct uyvy_colour {
    uint8_t y, u, v;
};
inline uyvy_colour colour_of(int r, int g, int b) {
    return {100, static_cast<uint8_t>((112 * b - 87 * g - 26 * r + 129 * 255) >> 8),
            static_cast<uint8_t>((-10 * b - 102 * g + 112 * r + 129 * 255) >> 8)};
}

// A centred rectangle of the colour on grey.
inline void paint_swatch(uint8_t* dst, int32_t stride, int32_t w, int32_t h, int which) {
    const uyvy_colour grey{100, 128, 128};
    const uyvy_colour swatch = which == 0 ? colour_of(0, 255, 0) : which == 1 ? colour_of(255, 0, 0) : grey;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x + 1 < w; x += 2) {
            const bool inside = x >= w / 4 && x < 3 * w / 4 && y >= h / 4 && y < 3 * h / 4;
            const uyvy_colour c = inside ? swatch : grey;
            row[2 * x] = c.u;
            row[2 * x + 1] = c.y;
            row[2 * x + 2] = c.v;
            row[2 * x + 3] = c.y;
        }
    }
}

class fake_decoder : public zc::codec_interface::video {
public:
    explicit fake_decoder(std::shared_ptr<decoder_script> script) : script_(std::move(script)) {}

    bool submit_frame(codec_info& out, const codec_info& in, zc::frame_data payload) override {
        std::lock_guard<std::mutex> lock(script_->mutex);
        ++script_->submitted;
        out = codec_info{};
        if (script_->refuse) return false;
        if (!script_->no_pictures) {
            picture p;
            p.info = in;
            p.info.fourcc = Zurudezave::ZAV::fourcc("UYVY");
            if (script_->out_width) p.info.xres = script_->out_width;
            if (script_->out_height) p.info.yres = script_->out_height;
            if (script_->stray_timestamp >= 0) {
                p.info.timestamp = script_->stray_timestamp;
                script_->stray_timestamp = -1;
            }
            p.which = payload.length > 0 ? payload.data[payload.length - 1] : 2;
            ready_.push_back(p);
        }
        if (script_->hold_back > 0) {
            --script_->hold_back;
            return true;
        }
        if (!ready_.empty()) out = ready_.front().info;
        return true;
    }

    bool fetch_output(codec_info& out, const codec_info& wanted, zc::frame_buffer destination) override {
        std::lock_guard<std::mutex> lock(script_->mutex);
        ++script_->fetches;
        if (script_->fail_fetch) return false;
        if (ready_.empty()) {
            out = codec_info{};
            return true;
        }
        const picture p = ready_.front();
        ready_.pop_front();
        if (!destination.data || wanted.xres != p.info.xres || wanted.yres != p.info.yres) return false;
        paint_swatch(destination.data, destination.stride(), wanted.xres, wanted.yres, p.which);
        out = ready_.empty() ? codec_info{} : ready_.front().info;
        return true;
    }

private:
    struct picture {
        codec_info info;
        int which;
    };
    std::shared_ptr<decoder_script> script_;
    std::deque<picture> ready_;
};

inline video_decoder_factory fake_factory(std::shared_ptr<decoder_script> script) {
    return [script](const codec_info&, zc::frame_data, zc::decoder_flags flags,
                    const zc::preferred_gpu_list&) -> video_decoder_ptr {
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            if (script->created++ == 0) script->first_flags = flags;
        }
        return std::make_shared<fake_decoder>(script);
    };
}

}  // namespace latency_app::testing
