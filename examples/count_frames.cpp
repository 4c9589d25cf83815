// Connects to a ZAV source with the receive library's C interface, has every
// video frame decoded to packed 4:2:2 (UYVY), H.264 and HEVC included, counts
// the pictures and prints the picture size and the Y'CbCr of the last
// picture's centre.
//
//   count_frames SOURCE [FRAMES [SECONDS]]
//
// SOURCE is either column of what list_sources prints: a source's name, such
// as "STUDIO (Camera 1)", which is looked up on the network, or its address:
// host:port, or zav-app:NAME for an application configured on this machine
// (started, then connected once it announces itself). A zav:// URL with an
// IPv4 address, such as zav://192.0.2.7:5961, works too. Ends when FRAMES
// pictures (default 30) arrived, exit 0, or after SECONDS (default 20), exit
// 1, saying why none or too few came.
//
// Frames in a format the library does not decode arrive as its placeholder
// picture (1920 x 1080, grey); they are told apart by their size and are not
// counted. A run that gets only the placeholder says so and exits 1.
//
// Build (PREFIX is where the tree was installed):
//   export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
//   c++ count_frames.cpp $(pkg-config --cflags --libs Zurudezave.ZAV.Zivurav.x64) -Wl,-rpath,$PREFIX/lib -o count_frames
#include <zav_recv.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Whether the text is an address rather than a source name: one of the
// address forms list_sources prints ("zav-app:NAME", a URL such as
// "zav://...", or host:port with a port of digits). A name, "MACHINE (name)",
// is none of them: its host part would hold a space or a parenthesis.
bool is_address(const char* text)
{
    if (std::strncmp(text, "zav-app:", 8) == 0) return true;
    if (const char* scheme_end = std::strstr(text, "://"); scheme_end && scheme_end > text) {
        bool scheme = std::isalpha(static_cast<unsigned char>(text[0])) != 0;
        for (const char* p = text; scheme && p < scheme_end; ++p)
            scheme = std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.';
        if (scheme) return true;
    }
    const char* colon = std::strrchr(text, ':');
    if (!colon || colon == text || colon[1] == '\0') return false;
    for (const char* p = colon + 1; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    for (const char* p = text; p < colon; ++p)
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == '(' || *p == ')') return false;
    return true;
}

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t uyvy = fourcc('U', 'Y', 'V', 'Y');

// The picture the library delivers for a frame its decoders refuse.
constexpr int placeholder_width = 1920, placeholder_height = 1080;

// Every call comes on the receiver's connection thread, one at a time.
class frame_counter final : public ZAV_recv_callbacks {
public:
    std::atomic<int> frames{0};        // real pictures
    std::atomic<int> placeholders{0};  // placeholder pictures, not counted
    std::atomic<bool> connected{false};
    std::atomic<bool> ever_connected{false};
    std::atomic<bool> newly_connected{false};
    // Read after ZAV_recv_destroy, when no call can come any more.
    int width = 0, height = 0;
    int centre_y = 0, centre_cb = 0, centre_cr = 0;
    uint32_t arrived_fourcc = 0;  // the frames' own format, as they arrived

    // Asked once for each picture: we want it as UYVY, in our buffer.
    uintptr_t video_request(const video_frame_info* info, int* want, int* stride, void** buffer) override
    {
        // The first request of a new format offers the frame as it arrived,
        // in its own FourCC and size; the pictures that follow are decoded.
        if (uint32_t(*want) == info->fourcc) {
            arrived_fourcc = info->fourcc;
            arrived_width = info->xres;
            arrived_height = info->yres;
        }
        *want = int(uyvy);
        *stride = (info->xres + 1) / 2 * 4;
        picture_.resize(size_t(*stride) * size_t(info->yres));
        *buffer = picture_.data();
        return 1;  // any non-zero token; it comes back in video_done
    }
    void video_done(uintptr_t, bool failed, const video_frame_info* info) override
    {
        // failed: nothing was written (a frame that did not decode, or the
        // first offer of a new format, which the decoded picture follows).
        if (failed || info->fourcc != uyvy) return;
        // A 1920 x 1080 picture from frames of another size is the
        // placeholder, not the source's picture. (For a source that itself
        // sends 1920 x 1080 the size cannot tell them apart.)
        if (info->xres == placeholder_width && info->yres == placeholder_height &&
            (arrived_width != placeholder_width || arrived_height != placeholder_height)) {
            ++placeholders;
            return;
        }
        width = info->xres;
        height = info->yres;
        const size_t stride = size_t(info->xres + 1) / 2 * 4;
        const uint8_t* pair = picture_.data() + size_t(info->yres / 2) * stride + size_t(info->xres / 2 / 2) * 4;
        centre_cb = pair[0];  // U Y0 V Y1
        centre_y = pair[1];
        centre_cr = pair[2];
        ++frames;
    }
    void connection_state(bool up) override
    {
        connected = up;
        if (up) ever_connected = newly_connected = true;
        std::printf("%s\n", up ? "connected" : "disconnected");
    }

    // Audio and metadata are refused: a null token means "not wanted".
    uintptr_t audio_request(const audio_frame_info*, int*, int*, void**) override { return 0; }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char*) override { return 0; }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override {}
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override {}
    void source_version(const char*, const char*) override {}

private:
    std::vector<uint8_t> picture_;
    int arrived_width = 0, arrived_height = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOURCE [FRAMES [SECONDS]]\n", argv[0]);
        return 2;
    }
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 30;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    if (!ZAV_recv_startup()) {
        std::fprintf(stderr, "count_frames: this processor lacks SSSE3 or SSE4.1\n");
        return 2;
    }

    frame_counter counter;
    ZAV_recv_create_settings settings{};
    const char* source = argv[1];
    const bool address = is_address(source);
    const bool application = std::strncmp(source, "zav-app:", 8) == 0;
    if (!address) {
        settings.source_name = source;
        std::printf("looking for the source named \"%s\"\n", source);
    } else {
        settings.source_address = source;
        std::printf(application ? "asking for the configured application %s\n" : "connecting to %s\n", source);
        // A zav:// URL is connected to at once only when it comes with a
        // name; alone, it is looked for among the addresses discovery lists,
        // which are host:port. The URL serves as its own name: the receiver
        // shows it in its log lines and never finds it listed.
        if (std::strncmp(source, "zav://", 6) == 0) settings.source_name = source;
    }
    settings.callbacks = &counter;
    settings.receiver_name = "count_frames example";
    ZAV_recv_instance_t receiver = nullptr;
    if (!ZAV_recv_create(&receiver, &settings)) {
        std::fprintf(stderr, "count_frames: cannot create a receiver for %s\n", argv[1]);
        ZAV_recv_shutdown();
        return 2;
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (counter.frames < wanted && std::chrono::steady_clock::now() < end) {
        // The library decodes H.264 and HEVC only once asked (until then
        // their frames come as the placeholder picture), and it refuses the
        // request while the connection is down: ask on each connection. Asked
        // here, as connection_state can come before ZAV_recv_create returns.
        if (counter.newly_connected.exchange(false))
            ZAV_recv_send_xml(receiver, "<zav_video_codec type=\"licensed\"/>", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ZAV_recv_destroy(receiver);  // no callback comes after this returns
    ZAV_recv_shutdown();

    std::printf("frames: %d\n", counter.frames.load());
    if (counter.frames > 0)
        std::printf("picture: %dx%d, centre Y' %d Cb %d Cr %d\n", counter.width, counter.height, counter.centre_y,
                    counter.centre_cb, counter.centre_cr);
    if (counter.placeholders > 0) std::printf("placeholder pictures, not counted: %d\n", counter.placeholders.load());
    if (counter.frames >= wanted) return 0;
    // Why not: a run that gets nothing says what it waited for.
    const uint32_t code = counter.arrived_fourcc;
    if (counter.frames == 0 && counter.placeholders > 0) {
        std::fprintf(stderr,
                     "count_frames: %d frames came only as the placeholder picture: their format (%c%c%c%c) is "
                     "not decoded here\n",
                     counter.placeholders.load(), char(code), char(code >> 8), char(code >> 16), char(code >> 24));
    } else if (counter.ever_connected) {
        std::fprintf(stderr, "count_frames: connected, but %d of %d frames arrived within %d s\n",
                     counter.frames.load(), wanted, seconds);
    } else if (!address) {
        std::fprintf(stderr,
                     "count_frames: no source named \"%s\" was found and connected within %d s (list_sources "
                     "shows the names and addresses it finds)\n",
                     source, seconds);
    } else if (application) {
        std::fprintf(stderr,
                     "count_frames: the configured application %s was not connected within %d s: no entry of "
                     "this machine's configuration offers it to this user (a warning above says why an entry was "
                     "left out), or its program has not announced itself under that name\n",
                     source, seconds);
    } else {
        std::fprintf(stderr, "count_frames: no connection to %s within %d s\n", source, seconds);
    }
    return 1;
}
