#pragma once
// The frame synchroniser behind a ZAV_recv_framesync handle: the callbacks
// object the receiver delivers to, holding video and audio for an
// application that pulls them at its own pace.
#include "include/zav_recv.h"
#include "recv/receiver/framesync/counter_source.h"
#include "recv/receiver/framesync/framesync_audio.h"
#include "recv/receiver/framesync/framesync_video.h"

namespace Zurudezave::ZAV::Zivurav::framesync {

class zav_recv_framesync_impl final : public ::ZAV_recv_framesync {
public:
    // application must not be null; it outlives the synchroniser.
    zav_recv_framesync_impl(ZAV_recv_callbacks* application, e_audio_mode mode, int audio_output_rate,
                            counter_source counter = system_counter());
    ~zav_recv_framesync_impl();

    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t metadata_request(const metadata_frame_info* info, void** buffer, const char* text) override;
    void video_done(uintptr_t token, bool failed, const video_frame_info* info) override;
    void audio_done(uintptr_t token, bool failed, const audio_frame_info* info) override;
    void metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info) override;
    void connection_state(bool connected) override;
    void source_version(const char* sdk_version, const char* platform) override;

    framesync_video& video() { return video_; }
    framesync_audio& audio() { return *audio_; }

    // Creation as the exports offer it: null when the callbacks are null or
    // the rate cannot be an output rate.
    static zav_recv_framesync_impl* create(ZAV_recv_callbacks* application, e_audio_mode mode, int audio_output_rate,
                                           counter_source counter = system_counter());

private:
    ZAV_recv_callbacks* application_;
    framesync_video video_;
    // Released before the video part.
    std::unique_ptr<framesync_audio> audio_;
};

}  // namespace Zurudezave::ZAV::Zivurav::framesync
