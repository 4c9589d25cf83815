// The run-time loader: the machine's libraries are found and bound, names
// that lead nowhere leave every FFmpeg codec unusable, and the process-wide
// lookup happens once.
#include "codec/codecs/ffmpeg/ffmpeg_audio.h"
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"
#include "codec/codecs/ffmpeg/ffmpeg_video.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Codecs::details {
namespace {

TEST(ffmpeg_dynamic_loading, binds_the_installed_libraries_once)
{
    const ffmpeg_dynamic_loading& loaded = ffmpeg_dynamic_loading::instance();
    EXPECT_TRUE(loaded.codec_ready);
    EXPECT_TRUE(loaded.util_ready);
    EXPECT_EQ(loaded.avcodec_version() >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(&loaded, &ffmpeg_dynamic_loading::instance());
}

TEST(ffmpeg_dynamic_loading, missing_libraries_leave_both_codecs_unusable)
{
    const char* const nowhere[] = {"avcodec-zav-99.dll", "/nonexistent/libavcodec.so.59"};
    const char* const no_util[] = {"avutil-zav-99.dll"};
    const ffmpeg_dynamic_loading none = ffmpeg_dynamic_loading::load(nowhere, no_util);
    EXPECT_FALSE(none.codec_ready);
    EXPECT_FALSE(none.util_ready);

    // The utility library alone is not enough, and neither is the codec
    // library alone.
    const ffmpeg_dynamic_loading util_only =
        ffmpeg_dynamic_loading::load(nowhere, ffmpeg_dynamic_loading::default_avutil_names());
    const ffmpeg_dynamic_loading codec_only =
        ffmpeg_dynamic_loading::load(ffmpeg_dynamic_loading::default_avcodec_names(), no_util);
    EXPECT_TRUE(util_only.util_ready);
    EXPECT_TRUE(codec_only.codec_ready);

    std::uint8_t header[44] = {44};
    const frame_data payload{header, sizeof header};
    video_frame_info video{};
    video.fourcc = fourcc("H264");
    video.xres = 64;
    video.yres = 48;
    audio_frame_info audio{};
    audio.fourcc = audio_fourcc_aac;
    audio.no_channels = 2;
    audio.sample_rate = 48000;
    for (const ffmpeg_dynamic_loading* loader : {&none, &util_only, &codec_only}) {
        EXPECT_TRUE(video_codec_impl::ffmpeg(video, payload, decoder_flag_licensed, *loader).not_usable);
        EXPECT_TRUE(audio_codec_impl::ffmpeg(audio, payload, *loader).not_usable);
    }
    // The machine's libraries make both usable with the same records.
    EXPECT_FALSE(video_codec_impl::ffmpeg(video, payload, decoder_flag_licensed).not_usable);
    EXPECT_FALSE(audio_codec_impl::ffmpeg(audio, payload).not_usable);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details
