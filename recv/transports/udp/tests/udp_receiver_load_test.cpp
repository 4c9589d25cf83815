// The receiver under pressure: a decode thread that stops for a while, a
// sender far faster than the receiver can drain, and a paced stream on a
// machine whose every core is busy.
#include "platform/testing/udp_socket_drops.h"
#include "platform/testing/core_load.h"
#include "runtime/log/log.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/udp_receiver.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zav_udp_test {
namespace {

using ZAV_multicast::receive::zivurav;
using Zurudezave::ZAV::test_senders::udp_message_datagrams;
using Zurudezave::ZAV::test_senders::udp_test_sender;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr std::uint32_t id = 0x5a5a0002;
constexpr std::size_t message_size = 200000;

const std::vector<std::uint8_t>& message()
{
    static const std::vector<std::uint8_t> m = [] {
        std::vector<std::uint8_t> v(message_size);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
        return v;
    }();
    return m;
}

// Checks every delivered message against message() as it streams in, so that
// gigabytes pass without being kept. With hold() the first begin() waits
// until release(), which stalls the decode thread as a slow consumer would.
struct checking_consumer : ZAV_multicast::receive::buffer_destination_t {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::uint64_t good = 0, bad = 0;
    std::size_t at = 0;
    bool intact = true;

    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    bool begin(unsigned size) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !holding; });
        at = 0;
        intact = size == message_size;
        return true;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        if (at + count > message_size || std::memcmp(message().data() + at, data, count) != 0) intact = false;
        at += count;
        return count;
    }
    void end(bool complete) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++(complete && intact && at == message_size ? good : bad);
        changed.notify_all();
    }
    // True when n good messages arrived; gives up after `idle` without one.
    bool wait_for(std::uint64_t n, std::chrono::milliseconds idle = 3000ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (std::uint64_t seen = good; good < n; seen = good)
            if (!changed.wait_for(lock, idle, [&] { return good != seen; })) return false;
        return true;
    }
    std::uint64_t delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return good;
    }
};

struct drop_log {
    std::atomic<int> lines{0};
    std::atomic<unsigned long long> in_all{0};
    drop_log()
    {
        Zurudezave::ZAV::Zivurav::set_log_sink([this](const char* line) {
            const char* at = std::strstr(line, "Socket receive buffer full");
            if (!at) return;
            ++lines;
            if (const char* p = std::strchr(at, '(')) in_all = std::strtoull(p + 1, nullptr, 10);
        });
    }
    ~drop_log() { Zurudezave::ZAV::Zivurav::set_log_sink({}); }
};

// Whether this process may have the 32 MiB socket receive buffer the
// receiver asks for (the system reports twice the size asked for).
bool large_receive_buffer_allowed()
{
    asio::io_context context;
    asio::ip::udp::socket s(context, asio::ip::udp::v4());
    const int wanted = 32 * 1024 * 1024;
    if (::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
        (void)::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int got = 0;
    socklen_t length = sizeof got;
    ::getsockopt(s.native_handle(), SOL_SOCKET, SO_RCVBUF, &got, &length);
    return got >= 2 * wanted;
}

struct stalled_fixture : ::testing::Test {
    checking_consumer consumer;
    std::unique_ptr<zivurav> receiver;
    udp_test_sender sender;

    void SetUp() override
    {
        zivurav::settings s;
        s.stream_id = id;
        receiver = std::make_unique<zivurav>(s, consumer);
        ASSERT_FALSE(receiver->open_failed());
        ASSERT_TRUE(sender.open({asio::ip::address_v4::loopback(), receiver->port()}, id));
    }
    // Sends n messages as fast as the sender can while the decode thread
    // waits in the first message's begin().
    void send_while_stalled(int n)
    {
        consumer.hold();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(sender.send_message(message().data(), message().size()));
        consumer.release();
    }
};

// 28 MB (about 19,500 datagrams) sent into a receiver whose decode thread is
// stalled: far more than the queue and a smaller socket buffer hold, but
// within what the receiver's socket is given, so nothing is lost.
TEST_F(stalled_fixture, socket_buffer_holds_a_burst_while_the_decode_thread_stalls)
{
    if (!large_receive_buffer_allowed()) GTEST_SKIP() << "the system caps socket receive buffers below 32 MiB";
    drop_log log;
    constexpr int n = 140;
    send_while_stalled(n);
    EXPECT_TRUE(consumer.wait_for(n));
    EXPECT_EQ(consumer.delivered(), std::uint64_t(n));
    EXPECT_EQ(platform::testing::udp_socket_drops(receiver->port()), 0u);
    EXPECT_EQ(log.lines.load(), 0);
}

// A burst past every buffer loses datagrams at the socket; the receiver says
// so in its log, summed up rather than per datagram, with no more than the
// system counted, and goes on with the messages after it. The count rides on
// datagrams queued after the loss, so the line may wait for the next message.
TEST_F(stalled_fixture, drops_at_the_socket_are_logged_summed_up)
{
    drop_log log;
    constexpr int n = 500;  // 100 MB
    send_while_stalled(n);
    (void)consumer.wait_for(n, 500ms);  // what the buffers held
    const std::uint64_t before = consumer.delivered();
    EXPECT_LT(before, std::uint64_t(n));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.send_message(message().data(), message().size()));
    EXPECT_TRUE(consumer.wait_for(before + 3));
    const auto until = clock_type::now() + 3s;
    while (log.lines == 0 && clock_type::now() < until) std::this_thread::sleep_for(5ms);
    const std::uint64_t system_count = platform::testing::udp_socket_drops(receiver->port());
    EXPECT_GT(system_count, 0u);
    EXPECT_GE(log.lines.load(), 1);
    EXPECT_LE(log.lines.load(), 2);
    EXPECT_GT(log.in_all.load(), 0u);
    EXPECT_LE(log.in_all.load(), system_count);
}

// The plain TCP socket's throughput on loopback, in bytes per second: one
// blocking writer, one reader copying into a buffer.
double plain_tcp_rate()
{
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket out(context);
    out.connect(acceptor.local_endpoint());
    asio::ip::tcp::socket in = acceptor.accept();
    constexpr std::size_t total = 200 * message_size;  // 40 MB
    std::thread reader([&] {
        std::vector<std::uint8_t> chunk(65536), sink(message_size);
        std::size_t got = 0;
        std::error_code ec;
        while (got < total && !ec) {
            const std::size_t n = in.read_some(asio::buffer(chunk), ec);
            std::memcpy(sink.data(), chunk.data(), std::min(n, sink.size()));
            got += n;
        }
    });
    const auto t0 = clock_type::now();
    std::error_code ec;
    for (std::size_t sent = 0; sent < total && !ec; sent += message_size) asio::write(out, asio::buffer(message()), ec);
    reader.join();
    return double(total) / std::chrono::duration<double>(clock_type::now() - t0).count();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double share_of_plain_tcp = 0.05;  // instrumented code is many times slower
#else
// The receiver holds 0.4 to 1.1 of plain TCP's rate on a busy machine (the
// paced-rate benchmark, about 0.7 in the middle); the test keeps a margin
// below that, so that a loss it sees is a fault and not the machine's hour.
constexpr double share_of_plain_tcp = 0.25;
#endif

// A paced stream at a quarter of plain TCP's loopback rate (measured first, on
// the machine as it is) while a spinning thread per core competes with the
// receive loop and the decode thread for the processor: every message
// arrives. Two sending threads share the stream, each message numbered in
// sending order as a single source numbers them, since one thread alone
// cannot always reach the rate on a busy machine.
TEST(udp_receiver_under_load, paced_stream_on_busy_cores_loses_nothing)
{
    const double rate = share_of_plain_tcp * plain_tcp_rate();
    drop_log log;
    checking_consumer consumer;
    zivurav::settings s;
    s.stream_id = id;
    zivurav receiver(s, consumer);
    ASSERT_FALSE(receiver.open_failed());
    constexpr int threads = 2;
    udp_test_sender senders[threads];
    for (auto& sender : senders) ASSERT_TRUE(sender.open({asio::ip::address_v4::loopback(), receiver.port()}, id));
    const std::size_t datagrams = udp_message_datagrams(message_size);
    const std::uint64_t drops_before = platform::testing::udp_socket_drops(receiver.port());

    std::atomic<std::uint64_t> number{0};
    std::atomic<bool> send_failed{false};
    {
        platform::testing::core_load load;
        const auto interval = std::chrono::duration_cast<clock_type::duration>(
            std::chrono::duration<double>(double(message_size) * threads / rate));
        const auto start = clock_type::now();
        const auto end = start + 1500ms;
        auto pace = [&](int t) {
            auto due = start + interval * t / threads;
            while (clock_type::now() < end) {
                std::this_thread::sleep_until(due);
                udp_test_sender& sender = senders[t];
                sender.set_next_sequence(
                    static_cast<std::uint16_t>(number.fetch_add(1, std::memory_order_relaxed) * datagrams));
                if (!sender.send_message(message().data(), message().size())) {
                    send_failed = true;
                    return;
                }
                // Behind after a stall: go on from now, not in a burst.
                due = std::max(due + interval, clock_type::now() - interval);
            }
        };
        std::thread second(pace, 1);
        pace(0);
        second.join();
    }
    ASSERT_FALSE(send_failed.load());
    const std::uint64_t sent = number.load();
    EXPECT_TRUE(consumer.wait_for(sent));
    EXPECT_EQ(consumer.delivered(), sent) << "at " << rate / 1e6 << " MB/s";
    EXPECT_EQ(platform::testing::udp_socket_drops(receiver.port()) - drops_before, 0u);
    EXPECT_EQ(log.lines.load(), 0);
}

}  // namespace
}  // namespace zav_udp_test
