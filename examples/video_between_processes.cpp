// Hands video frames from one process to another with the messaging library,
// without copying them: the frames are painted in shared memory and only
// their references travel through a named queue.
//
//   video_between_processes
//
// Started without arguments the program is the receiver: it listens on a
// queue, starts a second copy of itself as the sender, reads the five
// 1920 x 1080 packed 4:2:2 frames the sender posts in place on its receive
// thread, and answers with one XML message once all arrived. The sender waits
// for that answer before it ends, since a shared page lasts only while a
// process holds it. Exit 0 when every frame arrived with the picture sent.
//
// Build (PREFIX is where the tree was installed):
//   export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
//   c++ video_between_processes.cpp $(pkg-config --cflags --libs Kelvo.Zuzuzerodured.x64) -Wl,-rpath,$PREFIX/lib -o video_between_processes
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/typed_receivers.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern char** environ;

using namespace Kelvo::Zuzuzerodured3;

namespace {

constexpr int frame_count = 5;
constexpr const wchar_t* frames_queue = L"example.frames";
constexpr const wchar_t* answer_queue = L"example.answer";

// The luma frame k is painted with.
uint8_t luma_of(int64_t k) { return uint8_t(16 + 40 * k); }

int run_sender()
{
    // The answer's queue exists before the first frame goes out.
    xml::pull answers(answer_queue, true);
    for (int k = 0; k < frame_count; ++k) {
        video::message frame(video::data_format_ycbcr_422_u8, 1920, 1080);
        if (frame.error()) return 1;
        auto& picture = frame.ycbcr();  // one element per pixel pair: Cb Y0 Cr Y1
        const Kelvo::Bitmaps::pixel_ycbcr_u8 grey{128, luma_of(k), 128, luma_of(k)};
        for (int y = 0; y < picture.m_yres; ++y)
            for (int x = 0; x < (picture.m_xres + 1) / 2; ++x) picture.ptr(y)[x] = grey;
        frame.time_stamp() = k;
        frame.frame_rate() = video::frame_rate_type(30000, 1001);
        // The receiver takes over a reference; ours goes when frame does.
        if (!frame.send(frames_queue, 2000)) return 1;
    }
    const xml::message* answer = answers(10000);
    if (!answer) return 1;
    std::printf("sender: the receiver answered %s\n", static_cast<const char*>(*answer));
    const_cast<xml::message*>(answer)->release();
    return 0;
}

// Called on the receiver's own thread; the frame is valid during the call.
class frame_reader final : public video::receive::client {
public:
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    int right = 0;

    void deliver_video(const video::message* m) override
    {
        bool same = m->has_ycbcr() && m->xres() == 1920 && m->yres() == 1080;
        if (same) {
            const auto& picture = m->ycbcr();
            const auto& centre = picture.ptr(picture.m_yres / 2)[picture.m_xres / 4];
            same = centre.y0 == luma_of(m->time_stamp()) && centre.cb == 128;
        }
        std::lock_guard<std::mutex> l(lock);
        ++arrived;
        right += same ? 1 : 0;
        changed.notify_all();
    }
};

int run_receiver(char* self, const std::string& identifier)
{
    frame_reader reader;
    video::zivurav receiver(frames_queue, &reader, true);

    char send_arg[] = "send";
    std::string id = identifier;
    char* child_argv[] = {self, send_arg, id.data(), nullptr};
    pid_t sender = 0;
    if (posix_spawn(&sender, "/proc/self/exe", nullptr, nullptr, child_argv, environ) != 0) return 2;

    bool all = false;
    {
        std::unique_lock<std::mutex> l(reader.lock);
        all = reader.changed.wait_for(l, std::chrono::seconds(10), [&] { return reader.arrived == frame_count; });
    }
    if (all) {
        xml::message answer(("<received frames=\"" + std::to_string(frame_count) + "\"/>").c_str());
        answer.send(answer_queue, 2000);
    }
    int status = 0;
    waitpid(sender, &status, 0);
    std::printf("receiver: %d of %d frames arrived, %d with the picture sent\n", reader.arrived, frame_count,
                reader.right);
    return all && reader.right == frame_count && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every named object carries the identifier, so that other programs on
    // this machine that use the library never meet these queues.
    const bool sender = argc > 2 && std::strcmp(argv[1], "send") == 0;
    const std::string id = sender ? argv[2] : "example" + std::to_string(::getpid());
    if (!set_library_identifier(std::wstring(id.begin(), id.end()).c_str())) return 2;
    return sender ? run_sender() : run_receiver(argv[0], id);
}
