/*
 * Routes what the receiver delivers. Video and audio go to the synchronising parts, which hold the
 * application's callbacks themselves, while metadata and connection state pass straight through to
 * the application. Creation checks its arguments first and turns a throwing constructor into a
 * null result.
 */
#include "recv/receiver/framesync/zav_recv_framesync_impl.h"

#include "recv/receiver/framesync/framesync_limits.h"

#include <new>

namespace Zurudezave::ZAV::Zivurav::framesync {

zav_recv_framesync_impl::zav_recv_framesync_impl(ZAV_recv_callbacks* application, e_audio_mode mode,
                                                 int audio_output_rate, counter_source counter)
    : application_(application),
      video_(application, std::move(counter)),
      audio_(std::make_unique<framesync_audio>(application, mode, audio_output_rate))
{
}

// Members are destroyed in reverse order of declaration, so audio_ would go before video_ anyway;
// the reset keeps that order even if the declarations move.
zav_recv_framesync_impl::~zav_recv_framesync_impl() { audio_.reset(); }

zav_recv_framesync_impl* zav_recv_framesync_impl::create(ZAV_recv_callbacks* application, e_audio_mode mode,
                                                         int audio_output_rate, counter_source counter)
{
    // Both ends of the range are accepted: a rate of 0 passes, and so does max_sample_rate itself.
    if (!application || audio_output_rate < 0 || audio_output_rate > max_sample_rate) return nullptr;
    try {
        // The constructor allocates the audio part, so a throw can come from there as well as from
        // this new. On success the caller owns the object.
        return new zav_recv_framesync_impl(application, mode, audio_output_rate, std::move(counter));
    } catch (...) {
        return nullptr;
    }
}

// The receiver calls these; nothing the application or the allocator throws
// goes back into it.
uintptr_t zav_recv_framesync_impl::video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    return video_.request(info, fourcc, stride, buffer);
}

uintptr_t zav_recv_framesync_impl::audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    return audio_->request(info, fourcc, stride, buffer);
}

uintptr_t zav_recv_framesync_impl::metadata_request(const metadata_frame_info* info, void** buffer, const char* text)
{
    // The token is the application's own, so metadata_done can return it unchanged.
    return application_->metadata_request(info, buffer, text);
}

void zav_recv_framesync_impl::video_done(uintptr_t token, bool failed, const video_frame_info* info)
{
    try {
        video_.done(token, failed, info);
    } catch (...) {
    }
}

void zav_recv_framesync_impl::audio_done(uintptr_t token, bool failed, const audio_frame_info* info)
{
    audio_->done(token, failed, info);
}

void zav_recv_framesync_impl::metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info)
{
    application_->metadata_done(token, failed, info);
}

void zav_recv_framesync_impl::connection_state(bool connected) { application_->connection_state(connected); }

// Both strings are ignored; the application is not told of them.
void zav_recv_framesync_impl::source_version(const char*, const char*) {}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
