// The frame synchroniser's exported functions. Every one takes a null
// synchroniser; no exception leaves them.
#include "include/zav_recv.h"
#include "recv/receiver/framesync/zav_recv_framesync_impl.h"

#include <cstring>

namespace framesync = Zurudezave::ZAV::Zivurav::framesync;

namespace {

// The handle must come from one of the create functions, as the cast checks nothing. Null stays
// null.
framesync::zav_recv_framesync_impl* impl_of(ZAV_recv_framesync* handle)
{
    return static_cast<framesync::zav_recv_framesync_impl*>(handle);
}

}  // namespace

// Rate 0 leaves the audio at the source's own rate.
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create(ZAV_recv_callbacks* callbacks)
{
    return framesync::zav_recv_framesync_impl::create(callbacks, framesync::e_audio_mode::application_buffers, 0);
}

// Same mode as the first form, with the audio resampled to the given rate; 0 again follows the
// source.
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create_v2(ZAV_recv_callbacks* callbacks, int audio_sample_rate)
{
    return framesync::zav_recv_framesync_impl::create(callbacks, framesync::e_audio_mode::application_buffers,
                                                      audio_sample_rate);
}

// Audio from this kind is read with ZAV_recv_framesync_zivurav_audio_v2; the token-based audio
// pull returns 0 on it.
ZAV_RECV_API ZAV_recv_framesync* ZAV_recv_framesync_create_v3(ZAV_recv_callbacks* callbacks, int audio_sample_rate)
{
    return framesync::zav_recv_framesync_impl::create(callbacks, framesync::e_audio_mode::own_buffers,
                                                      audio_sample_rate);
}

// The cast makes the delete act on the implementation type, and deleting null does nothing.
ZAV_RECV_API void ZAV_recv_framesync_destroy(ZAV_recv_framesync* framesync) { delete impl_of(framesync); }

// A result of 0 means there is no frame, and out is then zeroed so that no old values remain in
// it.
ZAV_RECV_API uintptr_t ZAV_recv_framesync_zivurav_video(ZAV_recv_framesync* framesync, video_frame_info* out,
                                                        int field_type)
{
    if (!framesync) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    return impl_of(framesync)->video().pull(out, field_type);
}

ZAV_RECV_API void ZAV_recv_framesync_zivurav_video_free(ZAV_recv_framesync* framesync, uintptr_t token)
{
    if (framesync) impl_of(framesync)->video().free(token);
}

// Each non-zero token must be passed to ZAV_recv_framesync_zivurav_audio_free, which returns the
// buffer to the application.
ZAV_RECV_API uintptr_t ZAV_recv_framesync_zivurav_audio(ZAV_recv_framesync* framesync, audio_frame_info* out)
{
    if (!framesync) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    return impl_of(framesync)->audio().pull(out);
}

ZAV_RECV_API void ZAV_recv_framesync_zivurav_audio_v2(ZAV_recv_framesync* framesync, float* buffer,
                                                      int channel_stride, audio_frame_info* out, int sample_rate,
                                                      int channel_count, int sample_count)
{
    // Without a synchroniser the samples buffer is left untouched, not silenced; only the
    // descriptor is zeroed.
    if (!framesync || !buffer) {
        if (out) std::memset(out, 0, sizeof *out);
        return;
    }
    impl_of(framesync)->audio().pull(buffer, channel_stride, out, sample_rate, channel_count, sample_count);
}

// Does nothing on a synchroniser made by create_v3, whose audio pulls hand out no tokens.
ZAV_RECV_API void ZAV_recv_framesync_zivurav_audio_free(ZAV_recv_framesync* framesync, uintptr_t token)
{
    if (framesync) impl_of(framesync)->audio().free(token);
}
