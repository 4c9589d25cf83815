// Typed messages whose headers another process wrote: video, audio, XML and
// raw message data taken from the input, and chains of video references whose
// links the input chooses (itself, a cycle, a message of another kind). A
// received message is refused or every view it forms lies inside the data of
// the message it points into; never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"
#include "kelvo/ipc/tests/received_messages.h"
#include "kelvo/ipc/tests/typed_planes.h"

using namespace Kelvo::Zuzuzerodured3;
using kc3_testing::received_audio;
using kc3_testing::received_raw;
using kc3_testing::received_video;
using kc3_testing::received_xml;

namespace {


// The first input byte picks a builder, and the remaining bytes shape messages that this process
// makes itself. Each builder works in the same order: overwrite data and header words, call
// simulate_send, open the message again by block id and address through a received type, and test
// what that exposes with check, which aborts on false. The receiver's scope ends before the sender
// puts back header words, and that happens before the sender's own message is destroyed.
void check(bool ok)
{
    if (!ok) std::abort();
}

void set_count(implementation::message& m, int32_t v)
{
    __atomic_store_n(reinterpret_cast<int32_t*>(m.ptr_raw() + 8), v, __ATOMIC_RELEASE);
}

void check_inside(const uint8_t* first, int64_t row_bytes, int64_t lines, int64_t stride, const uint8_t* lo,
                  const uint8_t* hi)
{
    if (lines <= 0 || row_bytes <= 0) return;
    // The last line needs only its row, not a whole stride: 8 lines of 10 bytes at stride 16 end
    // at 7 * 16 + 10 = 122.
    check(stride > 0 && first >= lo && first + (lines - 1) * stride + row_bytes <= hi);
}

void check_video(const video::message& m)
{
    if (m.error()) return;
    // A reference's planes point into the picture at the end of its chain, so the bounds come from
    // there. A cycle accepted by the receiver would show up here as a hang.
    const video::message* inner = &m;
    while (inner->p_references()) inner = inner->p_references();
    const uint8_t* lo = inner->ptr(0);
    const uint8_t* hi = lo + inner->implementation::message::size();
    for (const auto& p : kc3_testing::planes_of(m)) check_inside(p.data, p.row_bytes, p.lines, p.stride, lo, hi);
    if (m.p_compressed_data()) check_inside(m.p_compressed_data(), m.compressed_data_size(), 1, 1, lo, hi);
    // Extra data is held to the message's own bytes, not to those of the innermost one.
    if (m.p_extra_data())
        check_inside(m.p_extra_data(), m.extra_data_size(), 1, 1, m.ptr(0), m.ptr(0) + m.implementation::message::size());
}

// The message's data bytes from the input; its header's size word too.
template <class M>
void fill(M& m, const uint8_t* data, size_t size, unsigned room)
{
    std::memcpy(m.ptr(0), data, size < room ? size : room);
    if (size >= 4) {
        uint32_t s;
        std::memcpy(&s, data, 4);
        // The size word may claim less or more than the message holds: with a room of 4096 it
        // falls between 0 and 8255.
        reinterpret_cast<uint32_t*>(m.ptr_raw())[1] = s % (2 * room + 64);
    }
}

void plain_video(const uint8_t* data, size_t size)
{
    constexpr unsigned room = 1 << 16;
    implementation::message m(room, implementation::message_type_video);
    if (m.error()) return;
    fill(m, data, size, room);
    m.simulate_send();
    {
        received_video r(m.block_id(), m.addr());
        check_video(r);
        (void)r.duration(10000000);
    }
    // The true size goes back before m is destroyed.
    reinterpret_cast<uint32_t*>(m.ptr_raw())[1] = room;
    set_count(m, 1);
}

void video_chain(const uint8_t* data, size_t size)
{
    // A 64 x 16 picture in the input's layout, then up to six references
    // whose headers and links come from the input.
    if (size < 2) return;
    static const video::e_data_format formats[] = {
        video::data_format_ycbcr_422_u8, video::data_format_ycbcr_422_u8_alpha_u8,
        video::data_format_y_u8_cr_u8_cb_u8_420, video::data_format_ycbcra_4444_u8, video::data_format_bgra_u8,
        video::data_format_y_u8_cbcr_u8_420, video::data_format_p216, video::data_format_pa16};
    std::vector<std::unique_ptr<video::message>> ms;
    ms.push_back(std::make_unique<video::message>(formats[data[0] % 8], 64, 16));
    const size_t links = 1 + data[1] % 6;
    data += 2;
    size -= 2;
    for (size_t k = 0; k < links; ++k) ms.push_back(std::make_unique<video::message>(ms[0].get(), 0, 0, 32, 8, 1, 0));
    for (auto& m : ms)
        if (m->error()) return;
    // Each link takes 48 bytes; once the input runs short, the remaining references keep the valid
    // headers they were built with.
    for (size_t k = 1; k < ms.size() && size >= 48; ++k) {
        // Header bytes 80..127 from the input: the reference fields and flags.
        std::memcpy(ms[k]->ptr(80), data, 48);
        // The pick may be the picture, another reference or ms[k] itself: with 4 messages, a byte
        // of 7 gives ms[3], a self-link when k is 3.
        const video::message& target = *ms[data[0] % ms.size()];
        const uint32_t b = target.block_id(), o = target.addr();
        // Written after the copy, so that the link leads to a message that exists rather than to a
        // random block and address.
        std::memcpy(ms[k]->ptr(84), &b, 4);
        std::memcpy(ms[k]->ptr(88), &o, 4);
        data += 48;
        size -= 48;
    }
    for (auto& m : ms) m->simulate_send(false);
    {
        received_video r(ms.back()->block_id(), ms.back()->addr());
        check_video(r);
    }
    // Each sender-side reference holds the picture it was built on.
    set_count(*ms[0], int32_t(ms.size()));
    // With three references the picture's count is 4, its own and one for each. Popping from the
    // back then destroys every reference before the picture.
    for (size_t k = 1; k < ms.size(); ++k) set_count(*ms[k], 1);
    while (!ms.empty()) ms.pop_back();
}

void plain_audio(const uint8_t* data, size_t size)
{
    constexpr unsigned room = 1 << 14;
    implementation::message m(room, implementation::message_type_audio);
    if (m.error()) return;
    fill(m, data, size, room);
    m.simulate_send();
    {
        received_audio r(m.block_id(), m.addr());
        if (!r.error()) {
            const auto& a = r.audio();
            const uint8_t* lo = r.ptr(0);
            // Channels are treated as lines of 4-byte samples. A stride of 0 is passed as 1
            // because check_inside aborts on 0; with a single channel the stride does not affect
            // the end.
            check_inside(reinterpret_cast<const uint8_t*>(a()), 4 * int64_t(a.no_samples()), a.no_channels(),
                         a.stride_in_bytes() ? a.stride_in_bytes() : 1, lo, lo + r.implementation::message::size());
            (void)r.duration(48000);
        }
    }
    reinterpret_cast<uint32_t*>(m.ptr_raw())[1] = room;
    set_count(m, 1);
}

void xml_or_raw(const uint8_t* data, size_t size, implementation::e_message_type type)
{
    constexpr unsigned room = 4096;
    implementation::message m(room, type);
    if (m.error()) return;
    fill(m, data, size, room);
    // Sent twice, once for each of the two receivers opened below.
    m.simulate_send();
    m.simulate_send();
    {
        received_xml x(m.block_id(), m.addr());
        if (!x.error()) {
            const char* text = x;
            // The terminator must lie within the size the receiver reports, or reading the text
            // would run past it.
            check(text && std::memchr(text, 0, x.size()));
        }
        received_raw r(m.block_id(), m.addr());
        if (!r.error()) check(r.size() <= r.capacity());
    }
    reinterpret_cast<uint32_t*>(m.ptr_raw())[1] = room;
    set_count(m, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static because the exit handler, which captures nothing, still reads it. It is built before
    // the handler is registered, so it is destroyed only after the handler has run. The process id
    // keeps parallel runs apart.
    static std::string dir = "/tmp/zav_fuzz_kc3m_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    set_library_identifier(L"fuzzm_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    switch (data[0] % 6) {
    case 0: plain_video(data + 1, size - 1); break;
    case 1: video_chain(data + 1, size - 1); break;
    case 2: plain_audio(data + 1, size - 1); break;
    case 3: xml_or_raw(data + 1, size - 1, implementation::message_type_xml); break;
    case 4: xml_or_raw(data + 1, size - 1, implementation::message_type_xml_extra); break;
    default: xml_or_raw(data + 1, size - 1, implementation::message_type_raw); break;
    }
    return 0;
}
