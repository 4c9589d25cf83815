/*
 * Exercises the worker threads that code and decode a frame's four slices side by side. Whether a
 * context works in parallel depends on a named semaphore being there at setup, so the switch tests
 * create it first, then set up the context, then run frames through fake slice coders held in a
 * shared table. The other tests start the workers directly and drive the context's team with a job
 * that counts its steps. Together they compare parallel with sequential output, provoke a fault
 * and oversized slices, and check pacing, starting and stopping.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/parallel_switch.h"
#include "codec/vantrel/frame/tests/fake_slice_coders.h"
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

using testing::named_switch;

bitmap_info_header picture(std::int32_t w, std::int32_t h, std::uint32_t compression)
{
    bitmap_info_header p;
    p.width = w;
    p.height = h;
    p.compression = compression;
    // Both UYVY and KVQ2 pictures are described with 16 bits a pixel, which is where the tests'
    // strides come from: 640 pixels take 1280 bytes and 64 take 128.
    p.bit_count = 16;
    return p;
}

constexpr std::uint32_t uyvy = make_fourcc('U', 'Y', 'V', 'Y');
constexpr std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');

class SliceWorkers : public ::testing::Test {
protected:
    // The registry folder has to be in place before a test body makes a context. Repeated calls
    // change nothing, since the folder and the result of setenv sit in static variables.
    void SetUp() override { testing::registry_sandbox(); }
    testing::fake_coders_guard fakes;
};

TEST(ParallelSwitches, ContextsLookForTheTwoNamedSemaphoresOfTheMachine)
{
    // This program's contexts look for switches of its own; without them,
    // for the two that another process makes.
    const parallel_switch_names own = parallel_switches();
    EXPECT_EQ(own.decode, testing::own_parallel_switches().decode);
    EXPECT_EQ(own.encode, testing::own_parallel_switches().encode);
    // Null takes away the program's own names for a single query. They go back before the
    // comparisons, so that no later context of this program looks for the machine's switches.
    set_parallel_switches(nullptr);
    const parallel_switch_names machine = parallel_switches();
    set_parallel_switches(&own);
    EXPECT_EQ(machine.decode, "TVX.Vantrel.Parallel.Decode");
    EXPECT_EQ(machine.encode, "TVX.Vantrel.Parallel.Encode");
}

TEST_F(SliceWorkers, EncodeSwitchGivesTheSameFrameOnFourThreads)
{
    std::vector<std::uint8_t> in(640 * 2 * 480);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint8_t(i * 7);
    const encode_planes planes{in.data(), nullptr, nullptr, 1280, 0};

    // Set up while no encode switch exists, which is what keeps this context sequential; with the
    // switch created earlier there would be no sequential frame to compare with.
    codec_context sequential;
    sequential.set_fourcc(kvq2);
    ASSERT_EQ(sequential.setup_encoder(picture(640, 480, uyvy), false), 0);
    EXPECT_FALSE(sequential.parallel_encode);
    std::vector<std::uint8_t> a(4096, 0);
    const auto na = sequential.encode_interlaced_frame(a, planes);
    ASSERT_GT(na, 0);

    named_switch on(testing::switch_kind::encode);
    ASSERT_TRUE(on.ok());
    EXPECT_TRUE(switch_is_on(on.name()));
    EXPECT_FALSE(switch_is_on(testing::own_parallel_switches().decode.c_str()));
    codec_context parallel;
    parallel.set_fourcc(kvq2);
    ASSERT_EQ(parallel.setup_encoder(picture(640, 480, uyvy), false), 0);
    ASSERT_TRUE(parallel.parallel_encode);
    EXPECT_FALSE(parallel.parallel_decode);
    for (auto& w : parallel.workers) EXPECT_TRUE(w.started());
    std::vector<std::uint8_t> b(4096, 0);
    for (int round = 0; round < 3; ++round) {
        const auto nb = parallel.encode_interlaced_frame(b, planes);
        ASSERT_EQ(nb, na);
        // Both buffers start as 4096 zeros and are compared whole, so a stray write behind the
        // frame by only one of the two contexts shows up as well.
        EXPECT_EQ(a, b);
    }
    const auto row_a = sequential.encode_row_frame(a, planes, false);
    const auto row_b = parallel.encode_row_frame(b, planes, false);
    ASSERT_EQ(row_a, row_b);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + row_a, b.begin()));
}

TEST_F(SliceWorkers, DecodeSwitchRunsAllFourSlicesAndJoins)
{
    named_switch on(testing::switch_kind::decode);
    ASSERT_TRUE(on.ok());
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_decoder(picture(64, 64, kvq2), picture(64, 64, uyvy)), 0);
    ASSERT_TRUE(c.parallel_decode);
    // The header is four bytes, the first being the quality, 90. Each slice follows as a 3-byte
    // size, lowest byte first and counting itself, then 1 + s bytes of value s. Slice 2 thus has
    // size 6 with 3 bytes of payload, and the whole frame takes 4 + 4 + 5 + 6 + 7 = 26 bytes.
    std::vector<std::uint8_t> frame{90, 4, 0, 0};
    for (int s = 0; s < 4; ++s) {
        const std::size_t at = frame.size();
        frame.resize(at + 4 + s, std::uint8_t(s));
        // Must come after resize, which may move the vector's storage and also fills these three
        // bytes with s.
        store_u24(&frame[at], std::uint32_t(4 + s));
    }
    std::vector<std::uint8_t> out(64 * 128, 0);
    for (int round = 0; round < 5; ++round) {
        // Zeroed each round, because out keeps its bytes from the round before and so cannot show
        // by itself that a later round decoded anything.
        testing::decode_calls = 0;
        ASSERT_TRUE(c.decode_frame({out.data(), nullptr, nullptr, 128, 0}, frame));
        EXPECT_EQ(testing::decode_calls, 4);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(out[s], 0x80 + s);
            EXPECT_EQ(testing::decoded[0][s].size, std::size_t(1 + s));
            EXPECT_EQ(testing::decoded[0][s].quality, 90);
        }
    }
}

// Slice 1 throws on whichever thread takes it, while the other slices succeed without writing, so
// that one exception is the only reason for the frame to fail.
bool throwing_decoder(codec_context&, const decode_planes&, slice_input, int, int slice, std::span<std::uint8_t>)
{
    if (slice == 1) throw std::runtime_error("fault");
    return true;
}

TEST_F(SliceWorkers, FaultOnAWorkerEndsOnlyThatFrame)
{
    // The failed decode is expected to leave KVQ_Crash_Input in the current directory, so the test
    // moves into a folder of its own. The process id in the name keeps runs at the same time
    // apart.
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel_worker_crash_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    named_switch on(testing::switch_kind::decode);
    ASSERT_TRUE(on.ok());
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_decoder(picture(64, 64, kvq2), picture(64, 64, uyvy)), 0);
    ASSERT_TRUE(c.parallel_decode);
    std::vector<std::uint8_t> frame{90, 4, 0, 0};
    for (int s = 0; s < 4; ++s) frame.insert(frame.end(), {4, 0, 0, std::uint8_t(s)});
    std::vector<std::uint8_t> out(64 * 128, 0);
    // Swapped in after setup_decoder, so the test relies on the table being read when a frame is
    // decoded. The fake returns before the second frame, which has to succeed on the same context.
    slice_coders().decoders[dispatch_422][csUYVY][0] = &throwing_decoder;
    EXPECT_FALSE(c.decode_frame({out.data(), nullptr, nullptr, 128, 0}, frame));
    EXPECT_TRUE(std::filesystem::exists("KVQ_Crash_Input"));
    slice_coders().decoders[dispatch_422][csUYVY][0] = &testing::fake_decoder;
    EXPECT_TRUE(c.decode_frame({out.data(), nullptr, nullptr, 128, 0}, frame));  // the workers still serve
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

std::atomic<std::size_t> smallest_stack{0};

// Notes the stack size of the thread coding this slice, then hands over to the fake encoder so
// that the frame still succeeds. Slices can run at the same time, hence the atomic minimum, in
// which 0 means that nothing is recorded yet.
bool stack_probe(codec_context& c, slice_output& out, const encode_planes& in, int field, int slice,
                 std::span<std::uint8_t> reference)
{
    pthread_attr_t attr;
    std::size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &bytes);
        pthread_attr_destroy(&attr);
    }
    std::size_t seen = smallest_stack.load();
    // A failed compare_exchange_weak reloads seen, so the condition is tested against the newest
    // minimum and a thread gives up once another has recorded a stack as small as its own.
    while ((seen == 0 || bytes < seen) && !smallest_stack.compare_exchange_weak(seen, bytes)) {
    }
    return testing::fake_encoder(c, out, in, field, slice, reference);
}

TEST_F(SliceWorkers, WorkersHaveRoomyStacks)
{
    named_switch on(testing::switch_kind::encode);
    ASSERT_TRUE(on.ok());
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy), true), 0);
    ASSERT_TRUE(c.parallel_encode);
    slice_coders().encoders[dispatch_422][csUYVY][0] = &stack_probe;
    std::vector<std::uint8_t> in(64 * 128), out(1024);
    ASSERT_GT(c.encode_progressive_frame(out, {in.data(), nullptr, nullptr, 128, 0}), 0);
    EXPECT_GE(smallest_stack.load(), std::size_t(256 * 1024));
}

// Slices of 9000 bytes: more than a 64 x 64 encoder's workers hold.
bool big_slices(codec_context&, slice_output& out, const encode_planes&, int, int slice, std::span<std::uint8_t>)
{
    const std::size_t n = 9000;
    // Tested before the memset, since out.data has room for capacity bytes only. Returning false
    // reports that the slice does not fit, which a worker's buffer is expected to cause here.
    if (n > out.capacity) return false;
    std::memset(out.data, slice, n);
    out.used = n;
    return true;
}

TEST_F(SliceWorkers, SlicesTooBigForTheWorkersAreCodedOnTheCallingThread)
{
    named_switch on(testing::switch_kind::encode);
    ASSERT_TRUE(on.ok());
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy), true), 0);
    ASSERT_TRUE(c.parallel_encode);
    slice_coders().encoders[dispatch_422][csUYVY][0] = &big_slices;
    std::vector<std::uint8_t> in(64 * 128), out(40000);
    const auto n = c.encode_progressive_frame(out, {in.data(), nullptr, nullptr, 128, 0});
    // A 4-byte header, four slices of 3 size bytes plus 9000 bytes, and 4 bytes at the end make
    // 36020, which fits the 40000 of out. The last slice starts at 4 + 3 * 9003 = 27013; its size
    // counts its own 3 bytes, and the byte after them is the slice number.
    ASSERT_EQ(n, 4 + 4 * 9003 + 4);
    EXPECT_EQ(load_u24(&out[4 + 3 * 9003]), 9003u);
    EXPECT_EQ(out[4 + 3 * 9003 + 3], 3);
}

// Four slices of uneven length whose steps check that each slice's steps
// come in order, one thread at a time.
class checking_job final : public slice_job {
public:
    static constexpr std::array<std::int64_t, 4> steps{23, 17, 1, 31};

    // Returns how many steps the slice has left, 0 meaning finished: slice 2 returns 0 on its
    // first call, slice 0 returns 22. If exchange finds busy already true, another thread is
    // inside the same slice. The atomic flag also orders the plain taken[s] between one holder and
    // the next.
    std::int64_t step(int s) override
    {
        if (busy[s].exchange(true)) overlap = true;
        const std::int64_t left = steps[s] - ++taken[s];
        busy[s] = false;
        return left;
    }
    void fault(int) override { faulted = true; }

    std::array<std::atomic<bool>, 4> busy{};
    std::array<std::int64_t, 4> taken{};  // only the slice's holder touches it
    std::atomic<bool> overlap{false};
    bool faulted = false;
};

TEST_F(SliceWorkers, EveryStepIsTakenOnceInOrderWhateverThreadsRun)
{
    // No worker at all, one, and all three: the coding thread takes up
    // whatever no worker does.
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        codec_context c;
        for (int i = 0; i <= threads; ++i) ASSERT_TRUE(c.workers[i].start(false, 0));
        for (int frame = 0; frame < 200; ++frame) {
            // Each frame has a new job on the stack, so run may return only when no thread will
            // touch it again; the plain fields read below depend on that too.
            checking_job job;
            c.team.run(job, checking_job::steps);
            ASSERT_FALSE(job.overlap);
            ASSERT_FALSE(job.faulted);
            ASSERT_EQ(job.taken, checking_job::steps);
        }
    }
}

// With starts a, b and c, oldest first, the next frame is due at c + (b - a). Taking the gap
// before the last rather than the last one suits both a steady pace and alternating gaps: 1000,
// 1002, 1017 gives 1017 + 2 = 1019, and 1002, 1017, 1019 gives 1019 + 15 = 1034. Gaps of 300 ms
// and more, or a step back in time, give no prediction.
TEST(SliceTeamPace, NextFrameIsDueAfterTheGapBeforeTheLast)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    struct example {
        const char* what;
        frame_starts starts;
        std::optional<milliseconds> due;  // after the epoch
    };
    const example examples[] = {
        {"a steady pace", {milliseconds(1000), milliseconds(1017), milliseconds(1034)}, milliseconds(1051)},
        // A field pair's fields follow each other at once, then the next pair.
        {"after a pair's second field",
         {milliseconds(1000), milliseconds(1002), milliseconds(1017)},
         milliseconds(1019)},
        {"after a first field", {milliseconds(1002), milliseconds(1017), milliseconds(1019)}, milliseconds(1034)},
        {"fewer than three frames yet", {milliseconds(0), milliseconds(1000), milliseconds(1017)}, std::nullopt},
        {"a pause longer than a pace", {milliseconds(1000), milliseconds(1017), milliseconds(2017)}, std::nullopt},
        {"a gap longer than a pace", {milliseconds(1000), milliseconds(1300), milliseconds(1317)}, std::nullopt},
        {"starts out of order", {milliseconds(1017), milliseconds(1000), milliseconds(1034)}, std::nullopt},
    };
    for (const example& e : examples) {
        const auto due = next_frame_due(e.starts);
        ASSERT_EQ(due.has_value(), e.due.has_value()) << e.what;
        if (due) {
            EXPECT_EQ(*due, steady_clock::time_point(*e.due)) << e.what;
        }
    }
}

TEST_F(SliceWorkers, StopEndsAWaitForAFrameDueLater)
{
    // Frames at a slow steady pace leave the workers asleep until shortly
    // before the next is due; stopping them must not wait for that.
    codec_context c;
    for (auto& w : c.workers) ASSERT_TRUE(w.start(false, 0));
    for (int frame = 0; frame < 4; ++frame) {
        if (frame > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        checking_job job;
        c.team.run(job, checking_job::steps);
        ASSERT_EQ(job.taken, checking_job::steps);
    }
    // Without a predicted start the workers would have no timed wait to be stopped in, and the
    // test would prove nothing.
    ASSERT_TRUE(next_frame_due(c.team.starts()).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto before = std::chrono::steady_clock::now();
    for (auto& w : c.workers) w.stop();
    // The next frame is due about 150 ms after the last and only some 5 ms have gone by, so a stop
    // that sat out the wait would take around 145 ms and miss this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
}

TEST_F(SliceWorkers, StartAndStopWhileIdle)
{
    codec_context c;
    for (auto& w : c.workers) ASSERT_TRUE(w.start(true, 1024));
    for (auto& w : c.workers) EXPECT_TRUE(w.start(true, 1024));  // already running: nothing new
    for (auto& w : c.workers) w.stop();
    for (auto& w : c.workers) EXPECT_FALSE(w.started());
    // The arguments differ from the first start, and the context then goes out of scope with this
    // worker still running.
    EXPECT_TRUE(c.workers[0].start(false, 0));  // and again after a stop
}

}  // namespace
}  // namespace vantrel
