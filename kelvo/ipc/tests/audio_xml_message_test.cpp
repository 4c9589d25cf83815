/*
 * Builds audio, xml and raw messages and checks their byte layout, then damages header words and
 * opens the result as a receiver would. The damage checks keep one order: simulate_send, open a
 * received_ object by block id and address, let its scope end, then read the count in the sender's
 * header. A count of 1 is the sender's own; 2 would mean that the refused open kept the sent
 * count, 0 that it gave it back twice.
 */
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"

#include "kelvo/xml/node.h"

#include "kc3_fixture.h"
#include "received_messages.h"

#include <climits>
#include <cstring>
#include <utility>

using namespace Kelvo::Zuzuzerodured3;
using kc3_testing::kc3_test;
using kc3_testing::received_audio;
using kc3_testing::received_raw;
using kc3_testing::received_xml;

namespace {


// The count lies 8 bytes into the raw header and is shared with receivers, hence the atomic load.
int32_t header_count(const implementation::message& m)
{
    return __atomic_load_n(reinterpret_cast<const int32_t*>(m.ptr_raw() + 8), __ATOMIC_ACQUIRE);
}

ptrdiff_t from_data(const implementation::message& m, const void* p)
{
    return static_cast<const uint8_t*>(p) - m.ptr(0);
}

struct counting_node : Kelvo::xml::node {
    int elements = 0;
    void start(const wchar_t*, int, const parameter*) override { ++elements; }
    node* p_create_child(const wchar_t*, int, const parameter*) override
    {
        ++elements;
        return nullptr;
    }
};

}  // namespace

TEST_F(kc3_test, audio_layout_references_and_sample_counts)
{
    audio::message a(1000, 2, 0);
    ASSERT_FALSE(a.error());
    // 96 bytes of header, then two channels of 1000 four-byte samples: 96 + 2 * 4000.
    EXPECT_EQ(a.size(), 8096u);
    EXPECT_EQ(from_data(a, a.audio()(0)), 96);
    EXPECT_EQ(a.audio()(1) - a.audio()(0), 1000);
    EXPECT_EQ(a.sample_rate(), 48000);
    // 1001 samples take 4004 bytes, which the channel spacing rounds up to 4032, a multiple of 32;
    // with the 16 extra bytes last, 96 + 2 * 4032 + 16 = 8176.
    audio::message b(1001, 2, 16);
    EXPECT_EQ(b.size(), 8176u);
    EXPECT_EQ(b.audio().stride_in_bytes(), 4032);
    EXPECT_EQ(from_data(b, b.extra_data()), 96 + 8064);

    a.time_stamp() = 77;
    a.time_code() = 78;
    // A zero number of channels or samples takes all that is left: 2 - 1 = 1 channel and 1000 -
    // 100 = 900 samples.
    audio::message ref(&a, 1, 0, 100, 0, 0);
    ASSERT_FALSE(ref.error());
    EXPECT_EQ(ref.no_channels(), 1);
    EXPECT_EQ(ref.no_samples(), 900);
    EXPECT_EQ(ref.allocated_samples(), 900);
    EXPECT_EQ(ref.audio()(0), a.audio()(1) + 100);
    EXPECT_EQ(ref.time_stamp(), 77);
    EXPECT_EQ(ref.time_code(), 78);
    audio::message ref_of_ref(&ref, 0, 1, 10, 5, 0);
    EXPECT_EQ(ref_of_ref.audio()(0), a.audio()(1) + 110);
    // One count is a's own and each reference adds one; ref_of_ref too counts on a, which holds
    // the samples.
    EXPECT_EQ(header_count(a), 3);

    // The limit is the allocated number, not the current one, so 1000 is accepted again after 0
    // and the channel spacing is unchanged.
    EXPECT_TRUE(a.change_number_of_audio_samples(0));
    EXPECT_TRUE(a.audio().empty());
    EXPECT_FALSE(a.change_number_of_audio_samples(1001));
    EXPECT_FALSE(a.change_number_of_audio_samples(-1));
    EXPECT_TRUE(a.change_number_of_audio_samples(1000));
    EXPECT_EQ(a.audio()(1) - a.audio()(0), 1000);
    EXPECT_TRUE(ref.change_number_of_audio_samples(450));
    EXPECT_EQ(ref.audio().no_samples(), 450);

    audio::message d(1024, 1, 0);
    EXPECT_EQ(d.duration(48000), 1024);
    d.sample_rate() = -48000;
    EXPECT_EQ(d.duration(48000), 1024);
    d.sample_rate() = 0;
    EXPECT_EQ(d.duration(48000), 0);
    EXPECT_EQ(d.duration_in_seconds(), 0.0);

    video::message v(video::data_format_bgra_u8, 4, 4);
    v.simulate_send(false);
    {
        received_audio wrong(v.block_id(), v.addr());
        EXPECT_TRUE(wrong.error());
        EXPECT_TRUE(wrong.audio().empty());
    }
    EXPECT_EQ(header_count(v), 1);
}

TEST_F(kc3_test, hostile_audio_headers_are_refused_and_released_once)
{
    struct row {
        const char* what;
        bool reference;
        unsigned offset;
        int32_t value;
    };
    // Data words 4, 8 and 12 hold allocated samples, used samples and channels. Three channels
    // would end at 96 + 3 * 4000 = 12096, past the 8096 bytes there are. In a reference, 901
    // samples from sample 100 would end at 1001 of the source's 1000.
    const row rows[] = {
        {"channels past the data", false, 12, 3},
        {"allocated past the data", false, 4, 1100},
        {"used above allocated", false, 8, 1001},
        {"negative channels", false, 12, -1},
        {"extra past the data", false, 32, 64},
        {"channels past the source", true, 60, 2},
        {"samples past the source", true, 68, 901},
        {"negative first sample", true, 64, -1},
        {"source outside the block", true, 52, 0x7FFFFFE0},
    };
    audio::message source(1000, 2, 0);
    for (const auto& r : rows) {
        audio::message plain(1000, 2, 0);
        audio::message ref(&source, 1, 0, 100, 0, 0);
        audio::message& m = r.reference ? ref : plain;
        *reinterpret_cast<int32_t*>(m.ptr(r.offset)) = r.value;
        // Read after ref is built, so ref's own count on the source is part of the baseline.
        const int32_t before = header_count(source);
        m.simulate_send(true);
        {
            received_audio bad(m.block_id(), m.addr());
            EXPECT_TRUE(bad.error()) << r.what;
            EXPECT_TRUE(bad.audio().empty()) << r.what;
        }
        EXPECT_EQ(header_count(m), 1) << r.what;
        // Sending a reference with true counts its source as well. An open refused before it
        // reaches the source leaves that count behind, so the test takes it back and none pile up
        // over the rows.
        const int32_t left = header_count(source);
        if (r.reference && left != before) {
            EXPECT_EQ(left, before + 1) << r.what << ": only a source never opened keeps the peer's count";
            source.simulate_unsend(false);
        }
    }
    {
        // Allocated samples and channels whose product passes 64 bits.
        audio::message huge(1000, 2, 0);
        *reinterpret_cast<int32_t*>(huge.ptr(4)) = 0x7FFFFFFF;
        *reinterpret_cast<int32_t*>(huge.ptr(12)) = 0x7FFFFFFF;
        huge.simulate_send(true);
        {
            received_audio bad(huge.block_id(), huge.addr());
            EXPECT_TRUE(bad.error());
        }
        EXPECT_EQ(header_count(huge), 1);
        // The size is pinned at the maximum: cut to 32 bits, the sum would come out as 96 and look
        // like a small message.
        EXPECT_EQ(audio::message::message_size(0x7FFFFFFF, 0x7FFFFFFF, 0), UINT_MAX);
    }
    // A reference whose source address is its own: following it would lead back to itself.
    audio::message self(&source, 0, 0, 0, 0, 0);
    *reinterpret_cast<uint32_t*>(self.ptr(52)) = self.addr();
    self.simulate_send(false);
    {
        received_audio bad(self.block_id(), self.addr());
        EXPECT_TRUE(bad.error());
    }
    EXPECT_EQ(header_count(self), 1);
}

TEST_F(kc3_test, xml_and_raw_message_sizes)
{
    xml::message plain("abcd");
    ASSERT_FALSE(plain.error());
    EXPECT_EQ(plain.type(), implementation::message_type_xml);
    EXPECT_EQ(plain.implementation::message::size(), 5u);
    EXPECT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain.extra_data_size(), 0);
    EXPECT_EQ(plain.extra_data(), nullptr);
    plain.extra_data_fourCC() = 99;
    EXPECT_EQ(std::as_const(plain).extra_data_fourCC(), 0u) << "writing the scratch word changes no message";
    EXPECT_FALSE(plain.set_extra_data_size(1));

    xml::message extra("abcd", 8);
    // Three header words (12 bytes), 8 extra bytes, then the text from byte 20: 12 + 8 + 5 = 25.
    EXPECT_EQ(extra.type(), implementation::message_type_xml_extra);
    EXPECT_EQ(extra.implementation::message::size(), 25u);
    EXPECT_EQ(from_data(extra, extra.extra_data()), 12);
    EXPECT_EQ(from_data(extra, static_cast<const char*>(extra)), 20);
    EXPECT_EQ(extra.size(), 5u);
    EXPECT_EQ(extra.extra_data_size(), 8);
    extra.extra_data_fourCC() = 5;
    EXPECT_EQ(extra.extra_data_fourCC(), 5u);

    xml::message wide(L"abcd");
    EXPECT_EQ(wide.implementation::message::size(), 10u);
    EXPECT_EQ(static_cast<const char16_t*>(wide)[3], u'd');
    counting_node target;
    // The same target is parsed into again below; its total of 1 there shows that this refused
    // parse reported no element.
    EXPECT_FALSE(wide.parse(&target));

    xml::message* formatted = xml::printf("<a n=\"%d\"/>", 12);
    ASSERT_FALSE(formatted->error());
    EXPECT_EQ(formatted->implementation::message::size(), 12u);
    EXPECT_STREQ(static_cast<const char*>(*formatted), "<a n=\"12\"/>") << "11 characters and a NUL";
    EXPECT_TRUE(formatted->parse(&target));
    EXPECT_EQ(target.elements, 1);
    formatted->release();
    xml::message* wide_formatted = xml::printf(L"<b>%d</b>", 7);
    EXPECT_EQ(wide_formatted->implementation::message::size(), 2u * 9);
    wide_formatted->release();

    raw::message empty(0u);
    EXPECT_FALSE(empty.error());
    EXPECT_EQ(empty.size(), 0u);
    const unsigned char bytes[] = {1, 2, 3};
    raw::message copy(bytes, 3);
    EXPECT_EQ(copy.data()[2], 3);
    copy.simulate_send();
    received_raw r(copy.block_id(), copy.addr());
    ASSERT_FALSE(r.error());
    // The receiver reads the sender's bytes in place; nothing is copied.
    EXPECT_EQ(r.data(), copy.data());
}

TEST_F(kc3_test, hostile_xml_and_raw_headers_are_refused_and_released_once)
{
    struct row {
        const char* what;
        unsigned offset;
        int32_t value;
    };
    // Data word 0 is the extra size and word 4 its capacity, here 8, so 9 is one too many. The NUL
    // at byte 24 is the last of the 25 data bytes; without it the text has no end inside the
    // message.
    const row rows[] = {
        {"capacity past the data", 4, 100},
        {"negative capacity", 4, -1},
        {"extra size above capacity", 0, 9},
        {"text without its NUL", 24, 0x41414141},
    };
    for (const auto& r : rows) {
        xml::message m("abcd", 8);
        // The NUL sits at data byte 24; overwrite it (and the padding after).
        if (r.offset == 24)
            m.ptr(24)[0] = 'A';
        else
            *reinterpret_cast<int32_t*>(m.ptr(r.offset)) = r.value;
        m.simulate_send();
        {
            received_xml bad(m.block_id(), m.addr());
            EXPECT_TRUE(bad.error()) << r.what;
            EXPECT_EQ(static_cast<const char*>(bad), nullptr) << r.what;
            EXPECT_EQ(bad.size(), 0u) << r.what;
        }
        EXPECT_EQ(header_count(m), 1) << r.what;
    }
    // The size word in the raw header claims 1 MiB for a 16-byte message. It is set back to 16 at
    // the end, before big is destroyed, so that its release meets a header that fits its chunk.
    raw::message big(16u);
    *reinterpret_cast<uint32_t*>(big.ptr_raw() + 4) = 1u << 20;
    big.simulate_send();
    {
        received_raw bad(big.block_id(), big.addr());
        EXPECT_TRUE(bad.error());
    }
    EXPECT_EQ(header_count(big), 1);
    *reinterpret_cast<uint32_t*>(big.ptr_raw() + 4) = 16;
}
