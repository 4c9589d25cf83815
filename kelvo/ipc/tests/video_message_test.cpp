/*
 * Checks how video messages lay out their data in shared blocks, how references view parts of
 * other messages, and how a receiver opens a message from a block id and an offset. Layout tests
 * compare sizes, strides and plane addresses with expected values. Reference and receiving tests
 * simulate the counts a send would add, open the message as a receiver would, and then read the
 * header count to see what was given back. Later tests write invalid header fields or post
 * references that name no message, and expect a refusal that leaves held data unaltered.
 */
#include "kelvo/ipc/chunk_holders.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kelvo/ipc/typed_receivers.h"
#include "kelvo/ipc/video_message.h"

#include "kc3_fixture.h"

#include <cstring>
#include <random>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::video;
using kc3_testing::kc3_test;

namespace {

// A receiver's view of a posted message reference.
struct received : video::message {
    // Takes over one count on the message and gives it back when destroyed. Tests therefore call
    // simulate_send() first, so that the count falls back to the sender's own.
    received(unsigned block_id, unsigned offset) : video::message(block_id, offset) {}
};

// Reads the count straight from the header, eight bytes into the raw message, so it includes
// holders that have no object in the test.
int32_t header_count(const video::message& m)
{
    return __atomic_load_n(reinterpret_cast<const int32_t*>(m.ptr_raw() + 8), __ATOMIC_ACQUIRE);
}

// Distance from the start of the header. A plane that follows the header directly gives 128.
ptrdiff_t from_data(const video::message& m, const void* p)
{
    return static_cast<const uint8_t*>(p) - m.ptr(0);
}

}  // namespace

TEST(video_layout, frame_properties_and_message_sizes_follow_the_layout_table)
{
    struct row {
        uint32_t format;
        int w, h, align;
        int64_t bytes, stride;
    };
    // w = 33 (wh 17), h = 5 (hh 3).
    const row rows[] = {
        {0, 33, 5, 32, 5 * 96, 96},
        {1, 33, 5, 32, 3 * 64 * 5, 128},
        {2, 33, 5, 32, 2 * 32 * 5 + 2 * 32 * 3, 64},
        {3, 33, 5, 32, 5 * 160, 160},
        {4, 33, 5, 1, 5 * 132, 132},
        {5, 33, 5, 32, 64 * 8, 64},
        {data_format_p216, 33, 5, 32, 2 * 5 * 96, 96},
        {data_format_pa16, 33, 5, 32, 3 * 5 * 96, 96},
        {fourcc('K', 'V', 'Q', '2'), 33, 5, 32, 0, 0},
        {0, 1920, 1080, 32, 1080 * 3840, 3840},
    };
    for (const auto& r : rows) {
        const auto p = video::utilities::default_frame_properties(r.format, r.w, r.h, r.align);
        EXPECT_EQ(p.first, r.bytes) << r.format;
        EXPECT_EQ(p.second, r.stride) << r.format;
    }
    // 1080 lines of 3840 bytes are 4147200. The other 159 are the 128-byte header and up to 31
    // bytes to reach a multiple of 32.
    EXPECT_EQ(message::message_size(0, 1920, 1080, 0, 0, 0), 4147359u);
    // The larger frame uses lines of 8192 bytes, 17694720 in all. The remaining 4479 are the
    // header of 128, up to 4095 to reach a 4096 boundary, and the offset of 256.
    EXPECT_EQ(message::message_size(0, 3840, 2160, 0, 0, 0), 17699199u);
    EXPECT_EQ(message::message_size(0, 3840, 2160, 0, 0, message::allocation_flag_packed), 2160u * 7680 + 159);
    // Chroma gets ⌈h/2⌉ lines of room.
    EXPECT_EQ(message::message_size(2, 33, 5, 0, 7, 0), 7u + 159 + 64 * 5 + 2 * 32 * 3);
    // The 33 compressed bytes round up to 64, and the 4 extra bytes are added unrounded.
    EXPECT_EQ(message::message_size(fourcc('K', 'V', 'Q', '2'), 0, 0, 33, 4, 0), 4u + 159 + 64);
    // This code gets no room for its 33 bytes, so a four-character code alone does not make a
    // format compressed.
    EXPECT_EQ(message::message_size(fourcc('K', 'V', 'Q', '6'), 0, 0, 33, 4, 0), 4u + 159);
    EXPECT_EQ(message::message_size(12), 140u);
    alignment_info info;
    message::message_alignment_info(info, 0, 3840, 2160, 0);
    EXPECT_EQ(info.alignment, 4096u);
    EXPECT_EQ(info.offset, 256u);
    EXPECT_EQ(info.stride, 8192u);
    message::message_alignment_info(info, 0, 3840, 2160, message::allocation_flag_packed);
    EXPECT_EQ(info.alignment, 32u);
    EXPECT_EQ(info.stride, 7680u);
    EXPECT_TRUE(is_compressed_format(fourcc('m', '2', 'v', '1')));
    EXPECT_TRUE(is_compressed_format(0xFFFFFFFEu));
    EXPECT_FALSE(is_compressed_format(fourcc('K', 'V', 'Q', '8')));
}

TEST_F(kc3_test, every_layout_places_its_views_from_the_table)
{
    {
        message m(data_format_ycbcr_422_u8, 1920, 1080);
        ASSERT_FALSE(m.error());
        EXPECT_EQ(m.size(), 4147359u);
        EXPECT_EQ(from_data(m, m.ycbcr().m_data), 128);
        EXPECT_EQ(m.ycbcr().m_stride_in_bytes, 3840);
        EXPECT_EQ(m.ycbcr().m_xres, 1920);
        EXPECT_FALSE(m.has_y() || m.has_alpha() || m.is_compressed());
        EXPECT_EQ(m.frame_rate().n(), 30000);
        EXPECT_EQ(m.frame_rate().d(), 1001);
        EXPECT_FLOAT_EQ(m.aspect_ratio(), 1920.0f / 1080.0f);
        EXPECT_EQ(m.color_primaries(), color_primaries_bt709);
        EXPECT_EQ(m.time_stamp(), 0);
    }
    {
        message m(data_format_ycbcr_422_u8, 3840, 2160);
        ASSERT_FALSE(m.error());
        EXPECT_EQ(m.size(), 17699199u);
        // The data starts 256 bytes past a 4096 boundary, so its distance from the header depends
        // on where the block lies. That is why the address is tested here and not from_data().
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m.ycbcr().m_data) % 4096, 256u);
        EXPECT_EQ(m.ycbcr().m_stride_in_bytes, 8192);
        message packed(data_format_ycbcr_422_u8, 3840, 2160, message::allocation_flag_packed);
        EXPECT_EQ(from_data(packed, packed.ycbcr().m_data), 128);
        EXPECT_EQ(packed.ycbcr().m_stride_in_bytes, 7680);
    }
    // Odd height: chroma has ⌊h/2⌋ lines and the extra data follows it directly.
    for (auto f : {data_format_y_u8_cr_u8_cb_u8_420, data_format_y_u8_cbcr_u8_420}) {
        message m(f, 64, 33, 0, 16, 0);
        ASSERT_FALSE(m.error());
        EXPECT_EQ(m.y().m_yres, 33);
        // 128 + 64 * 33 = 2240. Both formats then use 1024 bytes of chroma, as two planes of 512
        // or one of 1024, so the extra data starts at 3264 either way.
        const ptrdiff_t chroma = 128 + 64 * 33;
        if (f == data_format_y_u8_cr_u8_cb_u8_420) {
            EXPECT_EQ(from_data(m, m.cr().m_data), chroma);
            EXPECT_EQ(m.cr().m_yres, 16);
            EXPECT_EQ(m.cr().m_xres, 32);
            EXPECT_EQ(from_data(m, m.cb().m_data), chroma + 32 * 16);
            EXPECT_EQ(from_data(m, m.p_extra_data()), chroma + 2 * 32 * 16);
        } else {
            EXPECT_EQ(from_data(m, m.cbcr().m_data), chroma);
            EXPECT_EQ(m.cbcr().m_yres, 16);
            EXPECT_EQ(from_data(m, m.p_extra_data()), chroma + 64 * 16);
        }
    }
    {
        message m(data_format_pa16, 100, 10);
        // 100 samples of 2 bytes are 200, rounded up to 224. Luma and chroma both take ten such
        // lines, which puts alpha at 128 + 4480.
        EXPECT_EQ(m.y_16().m_stride_in_bytes, 224);
        EXPECT_EQ(m.cbcr_16().m_xres, 50);
        EXPECT_EQ(m.cbcr_16().m_yres, 10);
        EXPECT_EQ(from_data(m, m.alpha_16().m_data), 128 + 2 * 224 * 10);
        message a(data_format_ycbcr_422_u8_alpha_u8, 100, 10);
        EXPECT_EQ(a.alpha().m_stride_in_bytes, 128);
        // A picture line is twice an alpha line, 256 bytes, and not the 224 that rounding 200
        // alone would give.
        EXPECT_EQ(from_data(a, a.alpha().m_data), 128 + 256 * 10);
    }
    {
        message c(e_data_format(fourcc('K', 'V', 'Q', '2')), 1920, 1080, 1000, 8, 0);
        EXPECT_EQ(from_data(c, c.p_compressed_data()), 128);
        // 1000 compressed bytes are rounded up to 1024 before the extra data starts.
        EXPECT_EQ(from_data(c, c.p_extra_data()), 128 + 1024);
        message none(e_data_format(fourcc('K', 'V', 'Q', '8')), 1920, 1080, 1000, 8, 0);
        EXPECT_FALSE(none.is_compressed());
        // The format is not a compressed one, so the 1000 is ignored and the extra data follows
        // the header at once.
        EXPECT_EQ(from_data(none, none.p_extra_data()), 128);
        message flat(data_format_bgra_u8, 0, 10);
        // With a width of 0 the ratio cannot come from the size, and 16:9 is used.
        EXPECT_FLOAT_EQ(flat.aspect_ratio(), 16.0f / 9.0f);
    }
}

TEST_F(kc3_test, durations_field_queries_and_a_zero_rate)
{
    message m(data_format_ycbcr_422_u8, 16, 16);
    // 10000000 * 1001 / 30000 is 333666.67, rounded to 333667. A single field lasts half as long,
    // 166833.33, and gives 166833.
    EXPECT_EQ(m.duration(10000000), 333667);
    m.field_type() = field_type_field_0;
    EXPECT_EQ(m.duration(10000000), 166833);
    EXPECT_FALSE(m.has_field(1));
    m.field_type() = field_type_interleaved;
    EXPECT_TRUE(m.has_field(1));
    EXPECT_TRUE(m.has_field(field_type_field_0));
    m.frame_rate() = frame_rate_type(0, 1001);
    // A rate with a zero numerator gives a duration of 0 instead of a division by zero.
    EXPECT_EQ(m.duration(10000000), 0);
    EXPECT_EQ(m.duration_in_seconds(), 0.0);
}

TEST_F(kc3_test, reference_types_take_the_lines_of_the_table)
{
    struct row {
        e_field_type source_field;
        e_reference_type type;
        int y, height, step;
        e_field_type field;
    };
    const row rows[] = {
        {field_type_interleaved, reference_type_full, 0, 9, 1, field_type_interleaved},
        {field_type_interleaved, reference_type_field_0, 0, 4, 2, field_type_field_0},
        {field_type_interleaved, reference_type_field_1, 1, 4, 2, field_type_field_1},
        {field_type_interleaved, reference_type_even_lines, 0, 4, 2, field_type_field_0},
        {field_type_interleaved, reference_type_odd_lines, 1, 4, 2, field_type_field_1},
        {field_type_progressive, reference_type_field_0, 0, 9, 1, field_type_field_0},
        {field_type_progressive, reference_type_field_1, 0, 9, 1, field_type_field_1},
        {field_type_progressive, reference_type_even_lines, 0, 4, 2, field_type_progressive},
        {field_type_progressive, reference_type_odd_lines, 1, 4, 2, field_type_progressive},
    };
    message* source = new message(data_format_y_u8_cbcr_u8_420, 32, 9);
    for (const auto& r : rows) {
        source->field_type() = r.source_field;
        message ref(source, r.type, 0);
        ASSERT_FALSE(ref.error()) << r.type;
        EXPECT_EQ(ref.yres(), r.height) << r.type;
        EXPECT_EQ(ref.field_type(), r.field) << r.type;
        // No pixels are copied: the view starts at line y of the source, and skipping lines is
        // done by multiplying the stride.
        EXPECT_EQ(ref.y().m_data, source->y().ptr(0, r.y)) << r.type;
        EXPECT_EQ(ref.y().m_stride_in_bytes, source->y().m_stride_in_bytes * r.step) << r.type;
        EXPECT_EQ(ref.cbcr().m_yres, r.height / 2) << r.type;
    }
    // 7 is not one of the reference types, so construction ends in an error.
    message bad(source, e_reference_type(7), 0);
    EXPECT_TRUE(bad.error());
    source->release();
}

TEST_F(kc3_test, a_reference_of_a_reference_views_the_innermost_picture_and_keeps_the_chain)
{
    // Held by pointer so that the test can drop it below while a reference still needs its data.
    message* source = new message(data_format_bgra_u8, 64, 32, 0, 4, 0);
    std::memcpy(source->p_extra_data(), "abcd", 4);
    source->extra_data_fourCC() = 77;
    source->time_stamp() = 1234;
    const int32_t before = header_count(*source);
    // The last argument makes the reference carry the source's extra data. The second reference
    // passes 0 there and has none.
    message* first = new message(source, 8, 4, 32, 16, 1, message::extra_data_size_copy_ref);
    ASSERT_FALSE(first->error());
    EXPECT_EQ(first->extra_data_fourCC(), 77u);
    EXPECT_EQ(std::memcmp(first->p_extra_data(), "abcd", 4), 0);
    EXPECT_EQ(first->time_stamp(), 1234);
    message second(first, 2, 1, 8, 4, 2, 0);
    ASSERT_FALSE(second.error());
    // Offsets add up along the chain: (8, 4) plus (2, 1) is (10, 5) in the source. The line step
    // of 2 doubles its 256-byte stride.
    EXPECT_EQ(second.bgra().m_data, source->bgra().ptr(10, 5));
    EXPECT_EQ(second.bgra().m_stride_in_bytes, 256 * 2);
    EXPECT_EQ(second.p_extra_data(), nullptr);
    // first and second add a count each, because second holds the whole chain and not just its
    // direct source.
    EXPECT_EQ(header_count(*source), before + 2);
    // The sources' own objects go; the chain stays alive through the reference.
    first->release();
    // The address is taken while source still exists, so the comparison after its release needs
    // nothing from the old object.
    const auto* pixels = second.bgra().ptr(0, 0);
    source->release();
    EXPECT_EQ(second.p_references()->p_references()->bgra().ptr(10, 5), pixels);
    // Of the three counts, those of first and of the creator are gone, and the one held through
    // second remains.
    EXPECT_EQ(header_count(*second.p_references()->p_references()), 1);
    // A rectangle past the source is refused, and its reference goes back.
    message outside(&second, 4, 0, 8, 4, 1, 0);
    // The source is 8 pixels wide, and 4 + 8 = 12 reaches past it.
    EXPECT_TRUE(outside.error());
    EXPECT_FALSE(outside.has_bgra());
    EXPECT_EQ(header_count(second), 1);
}

TEST_F(kc3_test, a_received_message_views_the_senders_bytes)
{
    message m(data_format_y_u8_cr_u8_cb_u8_420, 64, 33, 0, 8, 0);
    m.simulate_send(false);  // as a post would
    // A block id and an offset are all a receiver gets. The views come from the header, and they
    // match the sender's addresses because both read the same memory.
    received r(m.block_id(), m.addr());
    ASSERT_FALSE(r.error());
    EXPECT_EQ(r.y().m_data, m.y().m_data);
    EXPECT_EQ(r.cb().m_data, m.cb().m_data);
    EXPECT_EQ(r.p_extra_data(), m.p_extra_data());
    EXPECT_EQ(r.xres(), 64);
    received other_type(m.block_id() + 1024, 128);
    EXPECT_TRUE(other_type.error());
    received none(0xFFFFFFFFu, m.addr());
    EXPECT_TRUE(none.error());
}

// Headers written by a hostile or broken peer: each is refused, no view is
// formed, and the reference the receiver took over goes back exactly once.
TEST_F(kc3_test, hostile_video_headers_are_refused_and_released_once)
{
    message* base = new message(data_format_ycbcr_422_u8, 64, 16);
    // Writes an integer at a byte offset in the header, so a value can be set that the
    // constructors would not accept.
    const auto field = [](message& m, unsigned offset) { return reinterpret_cast<int32_t*>(m.ptr(offset)); };
    struct row {
        const char* what;
        unsigned offset;
        int32_t value;
    };
    // The frame has 16 lines of 128 bytes. A 17th line, or 40 extra bytes, goes beyond the 31
    // spare bytes that the allocation has for alignment.
    const row plain[] = {
        {"height past the data", 12, 17},
        {"negative width", 8, -2},
        {"extra past the data", 56, 40},
        {"negative extra", 56, -1},
        {"compressed past the data", 28, 100000},
    };
    for (const auto& r : plain) {
        message m(data_format_ycbcr_422_u8, 64, 16);
        // The value at offset 28 is the compressed size, which counts only when the format at
        // offset 4 is a compressed one.
        if (r.offset == 28) *field(m, 4) = int32_t(fourcc('K', 'V', 'Q', '1'));
        *field(m, r.offset) = r.value;
        m.simulate_send(false);
        {
            received bad(m.block_id(), m.addr());
            EXPECT_TRUE(bad.error()) << r.what;
            EXPECT_FALSE(bad.has_ycbcr()) << r.what;
        }
        // Read after the inner block has ended, so that the receiver's object is gone and its
        // count is back.
        EXPECT_EQ(header_count(m), 1) << r.what;
    }
    const row referencing[] = {
        {"x past the source", 92, 40},
        {"y past the source", 100, 9},
        {"negative offset", 100, -1},
        {"line step 0", 108, 0},
        {"line step past the source", 108, 3},
        {"huge line step", 108, 0x7FFFFFFF},
        {"source offset outside the block", 88, 0x7FFFFFE0},
        {"source at no header", 88, 64},
    };
    for (const auto& r : referencing) {
        message ref(base, 0, 0, 32, 8, 2, 0);
        ASSERT_FALSE(ref.error());
        *field(ref, r.offset) = r.value;
        const int32_t base_count = header_count(*base);
        // There is no queue to send to, so the send fails after it may have counted the chain, and
        // the count must be as before.
        EXPECT_FALSE(ref.send(static_cast<const wchar_t*>(nullptr), 0));
        EXPECT_EQ(header_count(*base), base_count) << "a failed send takes the chain's references back";
        // true also counts the messages the chain refers to, as a real send of a reference does.
        ref.simulate_send(true);
        {
            received bad(ref.block_id(), ref.addr());
            EXPECT_TRUE(bad.error()) << r.what;
            EXPECT_FALSE(bad.has_ycbcr()) << r.what;
        }
        EXPECT_EQ(header_count(ref), 1) << r.what;
        // A source that was opened gives its reference back; one that could not
        // be opened leaves the peer's.
        const int32_t left = header_count(*base);
        EXPECT_TRUE(left == base_count || left == base_count + 1) << r.what;
        // Takes back the count that the receiver could not return, so the next row starts from the
        // same number.
        if (left != base_count) base->simulate_unsend(false);
    }
    // A self-reference and a cycle of two.
    {
        message a(base, 0, 0, 32, 8, 1, 0), b(base, 0, 0, 32, 8, 1, 0);
        *reinterpret_cast<uint32_t*>(a.ptr(84)) = a.block_id();
        *reinterpret_cast<uint32_t*>(a.ptr(88)) = a.addr();
        // Offsets 84 and 88 hold the source's block id and offset, so a now names itself. The
        // reader has to stop following it and return its single count.
        a.simulate_send(false);
        {
            received bad(a.block_id(), a.addr());
            EXPECT_TRUE(bad.error());
        }
        EXPECT_EQ(header_count(a), 1);
        *reinterpret_cast<uint32_t*>(a.ptr(88)) = b.addr();
        *reinterpret_cast<uint32_t*>(b.ptr(88)) = a.addr();
        // a now leads to b and b back to a. Each gets one count, and both must be back at 1 once
        // the reader has given up.
        a.simulate_send(false);
        b.simulate_send(false);
        {
            received bad(a.block_id(), a.addr());
            EXPECT_TRUE(bad.error());
        }
        EXPECT_EQ(header_count(a), 1);
        EXPECT_EQ(header_count(b), 1);
    }
    // A reference naming a picture of another format.
    {
        message other(data_format_bgra_u8, 64, 16);
        message ref(base, 0, 0, 32, 8, 1, 0);
        *reinterpret_cast<uint32_t*>(ref.ptr(88)) = other.addr();
        // Counted separately, since the changed header makes this picture the source that the
        // reader will open and must release.
        other.simulate_send(false);
        ref.simulate_send(false);
        {
            received bad(ref.block_id(), ref.addr());
            EXPECT_TRUE(bad.error());
        }
        EXPECT_EQ(header_count(other), 1);
        EXPECT_EQ(header_count(ref), 1);
    }
    base->release();
}

// References that name a real block but no chunk it handed out, as a hostile
// process can post them: aligned offsets inside frames a reader holds, the
// header of a frame freed since, the block's own record. Taking them delivers
// nothing and changes no byte of the held frames or of the record.
TEST_F(kc3_test, references_to_no_chunk_of_the_block_touch_nothing)
{
    using namespace Kelvo::Zuzuzerodured3::implementation;
    const wchar_t* queue = L"q.bogus";
    video::pull reader(queue, true);
    const auto plane_bytes = [](const video::message& m) {
        return std::pair<const uint8_t*, size_t>(reinterpret_cast<const uint8_t*>(m.ycbcr().m_data),
                                                 size_t(m.ycbcr().m_stride_in_bytes) * size_t(m.ycbcr().m_yres));
    };
    // Each frame gets its own byte value, so a changed byte or a mixed-up frame shows.
    const auto paint = [&](video::message& m, int k) {
        const auto p = plane_bytes(m);
        std::memset(const_cast<uint8_t*>(p.first), 0x41 + k, p.second);
    };
    std::vector<const video::message*> held;
    for (int k = 0; k < 6; ++k) {
        video::message f(data_format_ycbcr_422_u8, 320, 180);
        ASSERT_TRUE(f.has_ycbcr());
        paint(f, k);
        // The local message ends with each pass. The reference that the reader returned keeps the
        // frame in its block until the test releases it.
        ASSERT_TRUE(f.send(queue, 0));
        const video::message* got = reader(1000);
        ASSERT_NE(got, nullptr);
        held.push_back(got);
    }
    const uint32_t block = held[0]->block_id();
    const memory_block* page = the_page_cache().open_up_to(block);
    ASSERT_NE(page, nullptr);
    const uint8_t* view = page->view();
    // Every byte of each held message, header included, and the record's words.
    const auto snapshot = [&] {
        // Starts at the raw pointer, ahead of ptr(0), so the header count is compared along with
        // the pixels.
        std::vector<std::vector<uint8_t>> s;
        for (const auto* m : held) s.emplace_back(static_cast<const uint8_t*>(m->ptr_raw()), m->ptr(0) + m->size());
        const uint8_t* record = view + size_t(block_words - block_record_words) * 4;
        s.emplace_back(record, record + 64);
        return s;
    };

    std::vector<uint32_t> offsets;
    // A fixed seed gives the same offsets in each run, so a failure can be repeated.
    std::mt19937 random(53);
    for (const auto* m : held) {
        ASSERT_EQ(m->block_id(), block);
        const auto p = plane_bytes(*m);
        // Rounds up to a multiple of 32, so that 100 would become 128. The offsets then look
        // properly aligned and cannot be refused for that alone.
        const uint32_t start = uint32_t(p.first - view + 31) / 32 * 32;
        for (int j = 0; j < 3; ++j) offsets.push_back(start + 32 * uint32_t(random() % (p.second / 32 - 2)));
    }
    {
        video::message gone(data_format_ycbcr_422_u8, 320, 180);
        paint(gone, 9);
        // Only the offset is kept. The message ends with this block, and the snapshot is taken
        // after that, so freeing it does not count as a change.
        offsets.push_back(gone.addr());
    }
    offsets.push_back((block_words - block_record_words + 8) * 4);
    const auto before = snapshot();

    server* s = get_server(queue);
    ASSERT_NE(s, nullptr);
    const uint64_t refused = refused_references();
    for (size_t k = 0; k < offsets.size(); ++k) {
        // Odd entries carry the block's current tag and even ones carry 0, so refusal must not
        // depend on a wrong tag.
        const uint32_t tag = k % 2 ? page->reference_tag() : 0;
        // Posted straight to the server, since send() needs a real message. Each is taken before
        // the next is posted, so the 20 entries never have to fit in the queue together.
        ASSERT_TRUE(s->post(queued_reference(block, offsets[k], tag)));
        if (const video::message* m = reader(0)) {
            ADD_FAILURE() << "delivered from offset " << offsets[k];
            const_cast<video::message*>(m)->release();
        }
    }
    s->release();
    // 18 offsets inside frames, one of a freed frame and one in the record make 20 refusals, each
    // counted exactly once.
    EXPECT_EQ(refused_references() - refused, offsets.size()) << "each one counted";
    const auto after = snapshot();
    for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(before[k] == after[k]) << "message " << k << " changed";

    // A frame sent afterwards arrives as ever.
    video::message next(data_format_ycbcr_422_u8, 320, 180);
    paint(next, 7);
    ASSERT_TRUE(next.send(queue, 0));
    const video::message* got = reader(1000);
    ASSERT_NE(got, nullptr);
    // The fresh frame reads 0x48, so the refusals left the queue and the block usable.
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(got->ycbcr().m_data), 0x41 + 7);
    const_cast<video::message*>(got)->release();
    for (const auto* m : held) const_cast<video::message*>(m)->release();
}

TEST_F(kc3_test, chains_deeper_than_the_bound_are_not_built)
{
    message* m = new message(data_format_y_u8_cbcr_u8_420, 16, 16);
    // Each pass wraps the last message in one more reference. The older object can be released at
    // once, because the new one keeps the chain alive.
    for (int k = 0; k < message::max_reference_depth; ++k) {
        message* next = new message(m, reference_type_full, 0);
        ASSERT_FALSE(next->error()) << k;
        m->release();
        m = next;
    }
    // One reference more than the bound is refused when it is built, while the chain exactly at
    // the bound can still be read below.
    message too_deep(m, reference_type_full, 0);
    EXPECT_TRUE(too_deep.error());
    // Counts the whole chain, since the reader takes over a reference to each message it follows.
    m->simulate_send(true);
    {
        received r(m->block_id(), m->addr());
        EXPECT_FALSE(r.error()) << "a chain at the bound is read";
    }
    m->release();
}
