// An application that asks for video, audio and metadata in one call while
// the ZAV test source is already sending them over the control connection: over multi-TCP, UDP and QUIC it gets what it gets
// when it first turns the streams off and waits for the source to go quiet.
// The receiver and the source sit in network namespaces of their own,
// joined by a veth pair, so the transports run between two addresses and
// not over loopback.
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "runtime/config/configuration.h"
#include "recv/transports/udp/tests/net_namespace.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

namespace TestSource = Zurudezave::ZAV::TestSource;
using Zurudezave::ZAV::Zivurav::receiver_testing::delivery_application;

namespace {

// The machine's own settings are left out; multicast is off, so that each
// case offers unicast transports only.
struct sandboxed_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_one_call_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Zurudezave::ZAV::Config::layer_sources sources{
            [](const char* name) -> std::optional<std::string> {
                if (std::string(name) == "zav.multicast.recv.enable") return "false";
                return std::nullopt;
            },
            platform::registry::store((dir / "registry").string()), {}, {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new sandboxed_configuration);

constexpr auto wait_time = std::chrono::milliseconds(15000);
// Long enough for the transport to carry most of it, short enough to keep
// six runs quick.
constexpr auto window = std::chrono::milliseconds(3000);
constexpr int fps = 30;
const std::string periodic_text = "<test_clock>tick</test_clock>";
const char* const receiver_address = "10.205.0.1";
const char* const source_address = "10.205.0.2";

struct transport_case {
    const char* name;
    TestSource::e_transport transport;
};

const transport_case cases[] = {
    {"multi_tcp", TestSource::e_transport::multitcp},
    {"udp", TestSource::e_transport::udp},
    {"quic", TestSource::e_transport::quic},
};

void PrintTo(const transport_case& c, std::ostream* out) { *out << c.name; }

// What the application got in the window after its stream request.
struct received_counts {
    std::size_t video = 0, audio = 0, metadata = 0;
    std::uint64_t video_over_transport = 0, audio_over_transport = 0;
};

struct one_call : ::testing::TestWithParam<transport_case> {
    // One pair for every case: the receive library's process-wide QUIC
    // listener may outlive a receiver, and must stay in a namespace that
    // exists.
    static inline std::unique_ptr<zav_udp_test::net_namespace> r, s;
    static inline std::string skip_reason;

    static void SetUpTestSuite()
    {
        skip_reason = zav_udp_test::namespace_support();
        if (!skip_reason.empty()) return;
        r = std::make_unique<zav_udp_test::net_namespace>("zavocr");
        s = std::make_unique<zav_udp_test::net_namespace>("zavocs");
        const bool made = r->ok() && s->ok() && r->ip("link add zor0 type veth peer name zos0 netns " + s->name()) &&
                          r->ip(std::string("addr add ") + receiver_address + "/24 dev zor0") &&
                          r->ip("link set zor0 up") && r->ip("link set lo up") &&
                          s->ip(std::string("addr add ") + source_address + "/24 dev zos0") &&
                          s->ip("link set zos0 up") && s->ip("link set lo up");
        if (!made) skip_reason = "the namespaces could not be set up";
    }
    static void TearDownTestSuite()
    {
        r.reset();
        s.reset();
    }

    void SetUp() override
    {
        if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    }

    // Waits until the source has sent no video or audio for a while.
    static bool quiet(const TestSource::source& source)
    {
        const auto end = std::chrono::steady_clock::now() + wait_time;
        auto counts = [&] { return std::pair(source.frames_sent(), source.audio_blocks_sent()); };
        auto last = counts();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (const auto now = counts(); now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300)) {
                return true;
            }
        }
        return false;
    }

    // One receiver against one source: connect, then ask for everything
    // either at once or after a quiet spell with video and audio off.
    void run(bool in_one_call, received_counts& out)
    {
        std::unique_ptr<TestSource::source> source;
        {
            zav_udp_test::inside_namespace in(*s);
            ASSERT_TRUE(in.ok());
            TestSource::source_settings settings;
            settings.port = 0;
            settings.bind_address = source_address;
            settings.width = 320;
            settings.height = 180;
            settings.frame_rate_n = fps;
            settings.moving_pattern = true;
            settings.log = std::getenv("ZAV_ONE_CALL_LOG") != nullptr;
            settings.transport = GetParam().transport;
            settings.audio = TestSource::e_audio::fowt;
            settings.periodic_metadata = periodic_text;
            std::string error;
            source = TestSource::source::start(settings, &error);
            ASSERT_TRUE(source) << error;
        }
        delivery_application app;
        app.audio_fourcc = 0x70544C46;  // planar float
        ZAV_recv_instance_t handle = nullptr;
        {
            // The receiver's threads and sockets are made here, inside.
            zav_udp_test::inside_namespace in(*r);
            ASSERT_TRUE(in.ok());
            const std::string address = std::string(source_address) + ":" + std::to_string(source->port());
            ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "one call"};
            ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        }
        // Video and audio flow over the control connection first, as they do
        // from a source that sends before it is asked.
        ASSERT_TRUE(app.wait([&] { return app.video.size() >= 10 && app.audio.size() >= 10; }, wait_time));
        if (!in_one_call) {
            ASSERT_TRUE(ZAV_recv_enable_streams(handle, false, false, true));
            ASSERT_TRUE(quiet(*source));
        }
        std::size_t video_before = 0, audio_before = 0, metadata_before = 0;
        {
            std::lock_guard g(app.lock);
            video_before = app.video.size();
            audio_before = app.audio.size();
            metadata_before = app.metadata.size();
        }
        ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, true, true));
        std::this_thread::sleep_for(window);
        {
            std::lock_guard g(app.lock);
            out.video = app.video.size() - video_before;
            out.audio = app.audio.size() - audio_before;
            out.metadata = app.metadata.size() - metadata_before;
            for (const auto& f : app.video) EXPECT_FALSE(f.failed);
        }
        out.video_over_transport = source->video_sent_over_transport();
        out.audio_over_transport = source->audio_sent_over_transport();
        ZAV_recv_destroy(handle);
        source->stop();
    }
};

}  // namespace

TEST_P(one_call, enabling_every_stream_at_once_gets_what_two_steps_get)
{
    received_counts two_steps, at_once;
    ASSERT_NO_FATAL_FAILURE(run(false, two_steps));
    ASSERT_NO_FATAL_FAILURE(run(true, at_once));
    const auto expected_frames = std::size_t(fps * window.count() / 1000);
    const auto expected_blocks = std::size_t(window.count() / TestSource::audio_block_ms);
    // The two-step run is the yardstick; it must itself carry the stream.
    ASSERT_GE(two_steps.video, expected_frames / 2);
    ASSERT_GE(two_steps.video_over_transport, expected_frames / 2);

    // At once: as much video and audio, within a few frames and blocks (or,
    // on a loaded machine where the hand-over to the transport takes longer,
    // a sixth of the stream), most of it over the transport the source was
    // asked to use, and the periodic text as well.
    EXPECT_GE(at_once.video + std::max<std::size_t>(5, two_steps.video / 6), two_steps.video)
        << "two steps " << two_steps.video;
    EXPECT_GE(at_once.audio + std::max<std::size_t>(10, two_steps.audio / 6), two_steps.audio)
        << "two steps " << two_steps.audio;
    EXPECT_GE(at_once.video_over_transport, expected_frames / 2);
    EXPECT_GE(at_once.audio_over_transport, expected_blocks / 2);
    EXPECT_GE(at_once.metadata, 2u);
}

INSTANTIATE_TEST_SUITE_P(receiver, one_call, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });
