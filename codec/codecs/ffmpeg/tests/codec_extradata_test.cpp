// Parameter sets into a codec context: copied behind zeroed padding,
// reallocated only for another size, and left alone by an empty range (a
// keyframe whose header gives no extra data).
#include "codec/codecs/ffmpeg/codec_extradata.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zurudezave::ZAV::Codecs::details {
namespace {

TEST(codec_extradata, copies_with_padding_and_keeps_what_an_empty_range_does_not_replace)
{
    const ffmpeg_dynamic_loading& av = ffmpeg_dynamic_loading::instance();
    ASSERT_TRUE(av.ready());
    AVCodecContext* context = av.avcodec_alloc_context3(av.avcodec_find_decoder(AV_CODEC_ID_H264));
    ASSERT_NE(context, nullptr);

    const std::vector<std::uint8_t> first = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E};
    ASSERT_TRUE(set_codec_extradata(av, context, {first.data(), std::int64_t(first.size())}));
    ASSERT_EQ(context->extradata_size, int(first.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(context->extradata, context->extradata + first.size()), first);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) ASSERT_EQ(context->extradata[first.size() + i], 0);

    // No extra data on this keyframe: the stream's parameter sets stay.
    const std::uint8_t* kept = context->extradata;
    ASSERT_TRUE(set_codec_extradata(av, context, {first.data(), 0}));
    EXPECT_EQ(context->extradata, kept);
    EXPECT_EQ(context->extradata_size, int(first.size()));

    // The same size is written over in place; another size gets new memory.
    const std::vector<std::uint8_t> same_size = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(set_codec_extradata(av, context, {same_size.data(), std::int64_t(same_size.size())}));
    EXPECT_EQ(context->extradata, kept);
    EXPECT_EQ(context->extradata[7], 9);
    const std::vector<std::uint8_t> longer(300, 5);
    ASSERT_TRUE(set_codec_extradata(av, context, {longer.data(), std::int64_t(longer.size())}));
    EXPECT_EQ(context->extradata_size, 300);
    EXPECT_EQ(context->extradata[299], 5);
    EXPECT_EQ(context->extradata[300], 0);

    av.avcodec_free_context(&context);  // frees the extra data with the library's allocator
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details
