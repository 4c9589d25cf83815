// The layer's own objects: typed attributes, aligned buffers, samples, and
// the absent defaults.
#include "platform/mediafoundation/mf_entry_points.h"
#include "platform/mediafoundation/mf_memory_objects.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform::mediafoundation {
namespace {

// Reading a key as the wrong kind and reading a missing key must give different errors, so that
// callers can tell them apart.
TEST(mf_attributes, values_keep_their_kind)
{
    media_type_ptr t = make_media_type(media_guid::major_video, media_guid::video_nv12);
    media_guid g{};
    ASSERT_EQ(t->get_guid(attribute_key::subtype, g), result::ok);
    EXPECT_EQ(g, media_guid::video_nv12);
    std::uint32_t v = 0;
    EXPECT_EQ(t->get_u32(attribute_key::subtype, v), result::invalid_media_type);
    EXPECT_EQ(t->get_u32(attribute_key::default_stride, v), result::attribute_not_found);
    // Width goes in the high 32 bits and height in the low 32, which the shift and the mask below
    // take apart again.
    t->set_u64(attribute_key::frame_size, pack_frame_size(1920, 1080));
    std::uint64_t size = 0;
    ASSERT_EQ(t->get_u64(attribute_key::frame_size, size), result::ok);
    EXPECT_EQ(size >> 32, 1920u);
    EXPECT_EQ(size & 0xffffffff, 1080u);
    const std::uint8_t blob[] = {0x11, 0x90};
    t->set_blob(attribute_key::user_data, blob, 2);
    std::vector<std::uint8_t> back;
    ASSERT_EQ(t->get_blob(attribute_key::user_data, back), result::ok);
    EXPECT_EQ(back, std::vector<std::uint8_t>({0x11, 0x90}));
}

TEST(mf_memory_objects, buffers_are_aligned_and_bounded)
{
    // Masks 0 to 127 ask for alignments of 1, 16, 32 and 128 bytes, covering requests below and
    // above the allocator's own minimum.
    for (std::uint32_t mask : {0u, 15u, 31u, 127u}) {
        media_buffer_ptr b = make_memory_buffer(100, mask);
        ASSERT_TRUE(b);
        std::uint8_t* data = nullptr;
        // Starts at 7 so that the later check for 0 proves lock wrote the current length.
        std::uint32_t max = 0, current = 7;
        ASSERT_EQ(b->lock(data, &max, &current), result::ok);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) & mask, 0u);
        EXPECT_EQ(max, 100u);
        EXPECT_EQ(current, 0u);
        EXPECT_EQ(b->unlock(), result::ok);
        // One byte past the maximum of 100, the smallest length that must be refused.
        EXPECT_EQ(b->set_current_length(101), result::invalid_argument);
    }
    EXPECT_EQ(make_memory_buffer(100, 14), nullptr);  // not a power of two
}

// The time is read before and after it is set, because an unset time is an error and not 0.
TEST(mf_memory_objects, a_sample_sums_its_buffers_and_knows_whether_it_has_a_time)
{
    sample_ptr s = make_memory_sample();
    std::int64_t t = 0;
    EXPECT_EQ(s->get_sample_time(t), result::no_sample_time);
    auto a = make_memory_buffer(10), b = make_memory_buffer(10);
    // The lengths differ from the capacity of 10, so a total of 10 can only come from 4 + 6;
    // summing capacities would give 20.
    a->set_current_length(4);
    b->set_current_length(6);
    s->add_buffer(a);
    s->add_buffer(b);
    std::uint32_t total = 0;
    ASSERT_EQ(s->get_total_length(total), result::ok);
    EXPECT_EQ(total, 10u);
    s->set_sample_time(42);
    ASSERT_EQ(s->get_sample_time(t), result::ok);
    EXPECT_EQ(t, 42);
}

// With no module source installed, class creation must fail with a definite code, while joining an
// apartment still succeeds; succeeded also accepts ok_false.
TEST(mf_defaults, no_modules_and_no_classes)
{
    EXPECT_EQ(installed_module_source(), nullptr);
    transform_ptr object;
    EXPECT_EQ(co_create_instance(media_guid::aac_encoder_class, object), result::class_not_registered);
    EXPECT_TRUE(succeeded(co_initialize_ex(apartment::multithreaded)));
}

}  // namespace
}  // namespace platform::mediafoundation
