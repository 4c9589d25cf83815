// An application built against the installed header alone: it implements
// the callbacks, connects to a source given as host:port and counts the
// video frames it receives. Exit 0 when at least the wanted number arrived
// within the time.
#include <zav_recv.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// One object implements both callback interfaces, so the single pointer given to the receiver
// covers both. The counters are atomic because main only sleeps and polls them, while the
// callbacks that change them run on another thread.
class frame_counter : public ZAV_recv_callbacks, public ZAV_recv_callbacks_ex {
public:
    std::atomic<int> frames{0};
    std::atomic<bool> connected{false};
    // 16 << 20 is 16,777,216 bytes. The same memory is handed out for each frame and overwritten,
    // which is enough here because frames are counted and never read.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(16 << 20);

    uintptr_t video_request(const video_frame_info* info, int*, int*, void** out) override
    {
        // A frame of exactly the buffer's size still fits; a larger one gets 0 and no pointer, so
        // nothing can be written past the end.
        if (info->data_size > buffer.size()) return 0;
        *out = buffer.data();
        return 1;
    }
    uintptr_t audio_request(const audio_frame_info*, int*, int*, void**) override { return 0; }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void video_done(uintptr_t, bool failed, const video_frame_info*) override
    {
        // Failed frames do not count towards the wanted number.
        if (!failed) ++frames;
    }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override {}
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void connection_state(bool up) override { connected = up; }
    void source_version(const char*, const char*) override {}
    void xml(const char*) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s host:port frames\n", argv[0]);
        return 2;
    }
    const int wanted = std::atoi(argv[2]);
    if (!ZAV_recv_is_supported_CPU() || !ZAV_recv_startup()) return 3;
    frame_counter counter;
    ZAV_recv_create_settings settings{nullptr, argv[1], &counter, 0, "outside"};
    ZAV_recv_instance_t receiver = nullptr;
    if (!ZAV_recv_create(&receiver, &settings)) return 4;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.frames < wanted && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The receiver holds a pointer to counter, so it goes first, while counter still exists, and
    // before the library is shut down.
    ZAV_recv_destroy(receiver);
    ZAV_recv_shutdown();
    std::printf("frames: %d\n", counter.frames.load());
    return counter.frames >= wanted ? 0 : 1;
}
