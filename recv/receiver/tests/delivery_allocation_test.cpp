// Frames over the control connection, once the connection is warm, cost the
// receiver no heap call on the threads that carry them (the socket's receive
// thread and the client thread): a heap call there can unmap pages or wait
// on the allocator's lock, and the delay lands on every frame. Every
// operator new and every malloc of the program is seen here; the program is
// its own so that the replacements touch no other test.
#include "include/zav_recv.h"
#include "recv/receiver/tests/fake_source.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> counting{false};
std::atomic<int> delivery_allocations{0};
std::atomic<std::size_t> first_size{0};

// The receiver names its threads "zavr|..."; the kernel keeps 15 bytes.
bool on_delivery_thread()
{
    char name[16] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return false;
    return std::strncmp(name, "zavr|socket|rec", 15) == 0 || std::strncmp(name, "zavr|client|dec", 15) == 0;
}

void note(std::size_t size)
{
    if (!counting.load(std::memory_order_relaxed) || !on_delivery_thread()) return;
    if (delivery_allocations.fetch_add(1) == 0) first_size = size;
}

}  // namespace

// The receiver's own malloc calls (its pools and heaps) come through the
// linker's wrapping; everything else through operator new.
extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void* __wrap_malloc(std::size_t n)
{
    note(n);
    return __real_malloc(n);
}
void* __wrap_calloc(std::size_t n, std::size_t m)
{
    note(n * m);
    return __real_calloc(n, m);
}
void* __wrap_realloc(void* p, std::size_t n)
{
    note(n);
    return __real_realloc(p, n);
}
}

// The replacements pair malloc with free on purpose; the compiler cannot see
// that every delete here takes a pointer from one of these news.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    note(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    note(n);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a)
{
    note(n);
    const std::size_t align = std::size_t(a) < sizeof(void*) ? sizeof(void*) : std::size_t(a);
    void* p = nullptr;
    if (posix_memalign(&p, align, n ? n : 1) != 0) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
namespace testing_source = Zurudezave::ZAV::Zivurav::receiver_testing;

constexpr auto wait_time = 10s;
constexpr std::size_t sequence_bytes = 8;

void put(std::vector<uint8_t>& h, std::size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) h[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> h264_header(int64_t timestamp)
{
    std::vector<uint8_t> h(57, 0);
    std::memcpy(h.data(), "H264", 4);
    put(h, 4, 1920, 4);
    put(h, 8, 1080, 4);
    put(h, 12, 60000, 4);
    put(h, 16, 1001, 4);
    put(h, 28, 1, 4);
    put(h, 40, 1234, 8);
    put(h, 48, uint64_t(timestamp), 8);
    return h;
}

// Takes each frame in its own format into one buffer and checks it there, on
// the client thread, against what was sent, so that checking allocates
// nothing either.
struct checking_application : ::ZAV_recv_callbacks {
    std::vector<uint8_t> expected;  // the payload; its first bytes carry the sequence
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> intact;  // by sequence
    std::atomic<int64_t> last{-1};
    std::atomic<bool> connected{false};

    checking_application(std::vector<uint8_t> payload, std::size_t frames)
        : expected(std::move(payload)), buffer(expected.size()), intact(frames, 0)
    {
    }

    uintptr_t video_request(const video_frame_info* info, int*, int* stride, void** out) override
    {
        if (info->data_size > buffer.size()) return 0;
        *stride = 0;
        *out = buffer.data();
        return 1;
    }
    void video_done(uintptr_t, bool failed, const video_frame_info* info) override
    {
        int64_t sequence = -1;
        std::memcpy(&sequence, buffer.data(), sequence_bytes);
        if (failed || sequence < 0 || std::size_t(sequence) >= intact.size()) return;
        const bool descriptor = info->data_size == expected.size() && info->xres == 1920 && info->yres == 1080 &&
                                std::memcmp(&info->fourcc, "H264", 4) == 0 && info->timecode == 1234 &&
                                info->timestamp == 10000 + sequence;
        const bool bytes = std::memcmp(buffer.data() + sequence_bytes, expected.data() + sequence_bytes,
                                       expected.size() - sequence_bytes) == 0;
        intact[std::size_t(sequence)] = descriptor && bytes;
        last.store(sequence, std::memory_order_release);
    }
    uintptr_t audio_request(const audio_frame_info*, int*, int*, void**) override { return 0; }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override {}
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void connection_state(bool c) override { connected = c; }
    void source_version(const char*, const char*) override {}
};

bool wait_for(const std::atomic<int64_t>& last, int64_t sequence)
{
    const auto end = std::chrono::steady_clock::now() + wait_time;
    while (last.load(std::memory_order_acquire) < sequence) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// Frames that fit in one receive block, and frames read whole into a block
// of their own; more of them than the pools' recycle rings have slots, so a
// ring that hands a block back to the heap now and then is seen too.
struct frame_case {
    const char* name;
    std::size_t payload_bytes;
};

class control_connection_allocations : public ::testing::TestWithParam<frame_case> {};

TEST_P(control_connection_allocations, warm_frames_arrive_intact_without_a_heap_call)
{
    constexpr int warm_frames = 40, counted_frames = 300;
    std::vector<uint8_t> payload(GetParam().payload_bytes);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 131 + (i >> 8));
    payload[32] = 1;  // keyframe
    checking_application app(payload, warm_frames + counted_frames);

    testing_source::fake_source source;
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "allocations"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
    ASSERT_TRUE(source.accept_connection(wait_time));

    // Warm means the pools have seen a few frames in flight at once, as many
    // as the threads can have while one frame follows another: one read,
    // one queued, one being handed on. The warm-up sends in bursts for that.
    constexpr int burst = 4;
    int lost = 0;
    for (int i = 0; i < warm_frames + counted_frames; ++i) {
        if (i == warm_frames) counting = true;
        const int64_t sequence = i;
        std::memcpy(payload.data(), &sequence, sequence_bytes);
        source.send(testing_source::source_message(3, 0, h264_header(10000 + i), payload, true));
        if ((i >= warm_frames || i % burst == burst - 1) && !wait_for(app.last, i)) ++lost;
    }
    counting = false;
    ZAV_recv_destroy(handle);

    EXPECT_EQ(lost, 0);
    int broken = 0;
    for (uint8_t ok : app.intact) broken += ok ? 0 : 1;
    EXPECT_EQ(broken, 0) << "frames that did not arrive unchanged";
    EXPECT_EQ(delivery_allocations.exchange(0), 0) << "the first asked for " << first_size.load() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(sizes, control_connection_allocations,
                         ::testing::Values(frame_case{"one_receive_block", 1000},
                                           frame_case{"whole_message_block", 250000},
                                           frame_case{"past_the_socket_buffer", 3000000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
