// Throughput of the stream transports on loopback: a stream of 200 KB
// messages sent as fast as the sender can, through multi-TCP, UDP and QUIC
// receive, against one plain TCP socket carrying the same bytes. Besides the
// delivered bytes per second each run reports the process CPU time (sender
// and receiver together) per delivered gigabyte, the share of messages lost
// and how many were dropped by the receiver's own rules (log_behind,
// log_stalled). UDP has no flow control: what the receiver cannot take in
// time is lost, so its figure is the receiver's capacity against a sender
// that does not pace.
#include "recv/runtime/log/log.h"
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/tcp/zivurav.h"
#include "recv/transports/test_senders/quic/quic_test_sender.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/udp_receiver.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t message_size = 200 * 1000;
constexpr int messages_per_iteration = 200;  // 40 MB
using namespace std::chrono_literals;

// Log lines of the receivers during a run, so that a lost message can be
// told apart: dropped because the consumer thread fell behind, or given up
// after the stream stalled on a missing packet.
std::atomic<std::uint64_t> log_behind{0}, log_stalled{0};

void count_log_lines()
{
    Zurudezave::ZAV::Zivurav::set_log_sink([](const char* line) {
        if (std::strstr(line, "Cannot keep up")) ++log_behind;
        if (std::strstr(line, "did not arrive")) ++log_stalled;
    });
}

double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

const std::vector<std::uint8_t>& message()
{
    static const std::vector<std::uint8_t> m = [] {
        std::vector<std::uint8_t> v(message_size);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
        return v;
    }();
    return m;
}

// Copies every message into a buffer of its own, as the receiver's owner
// does, and counts what arrived.
struct counting_sink {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(message_size + 32);
    std::size_t at = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point last_delivery;

    bool begin(std::uint64_t size)
    {
        at = 0;
        return size <= buffer.size();
    }
    std::uint64_t append(const void* data, std::uint64_t count)
    {
        std::memcpy(buffer.data() + at, data, count);
        at += count;
        return count;
    }
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++messages;
        bytes += at;
        last_delivery = std::chrono::steady_clock::now();
        changed.notify_all();
    }
    // Waits until n messages arrived in all, or nothing came for `idle`.
    void wait_for(std::uint64_t n, std::chrono::milliseconds idle)
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::uint64_t seen = messages;
        while (messages < n) {
            if (!changed.wait_for(lock, idle, [&] { return messages != seen; })) return;
            seen = messages;
        }
    }
};

struct stream_sink : counting_sink, ZAV_multicast::receive::buffer_destination_t {
    bool begin(unsigned size) override { return counting_sink::begin(size); }
    std::uint64_t append(const void* d, std::uint64_t n) override { return counting_sink::append(d, n); }
    void end() override { counting_sink::end(); }
};

struct quic_sink : counting_sink, ZAV_quic::zivurav_type::buffer_destination_type {
    bool begin(std::uint32_t size) override { return counting_sink::begin(size); }
    std::uint64_t append(const void* d, std::uint64_t n) override { return counting_sink::append(d, n); }
    void end(bool) override { counting_sink::end(); }
};

// Runs `send` (all messages of one iteration) per iteration and reports
// delivered throughput and CPU time per delivered gigabyte.
template <class Send>
void measure(benchmark::State& state, counting_sink& sink, Send send)
{
    std::uint64_t delivered_before = 0, messages_before = 0, sent = 0;
    double cpu = 0;
    count_log_lines();
    log_behind = 0;
    log_stalled = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = process_cpu_seconds();
        if (!send()) {
            state.SkipWithError("send failed");
            return;
        }
        sent += messages_per_iteration;
        sink.wait_for(messages_before + messages_per_iteration, 500ms);
        cpu += process_cpu_seconds() - c0;
        std::lock_guard<std::mutex> lock(sink.mutex);
        // Up to the last delivery: a lost message must not count the idle wait.
        const auto end = sink.messages > messages_before ? sink.last_delivery : std::chrono::steady_clock::now();
        state.SetIterationTime(std::max(1e-6, std::chrono::duration<double>(end - t0).count()));
        messages_before = sink.messages;
        delivered_before = sink.bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(delivered_before));
    state.counters["cpu_s_per_GB"] = delivered_before ? cpu / (delivered_before / 1e9) : 0;
    state.counters["lost"] = sent ? 1.0 - double(messages_before) / double(sent) : 0;
    state.counters["log_behind"] = double(log_behind);
    state.counters["log_stalled"] = double(log_stalled);
}

void plain_tcp(benchmark::State& state)
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket out(io);
    out.connect(acceptor.local_endpoint());
    asio::ip::tcp::socket in = acceptor.accept();
    out.set_option(asio::ip::tcp::no_delay(true));
    counting_sink sink;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<std::uint8_t> chunk(65536);
        std::size_t in_message = 0;
        sink.begin(message_size);
        while (!stop) {
            std::error_code ec;
            std::size_t n = in.read_some(asio::buffer(chunk.data(), std::min(chunk.size(), message_size - in_message)), ec);
            if (ec) return;
            sink.append(chunk.data(), n);
            in_message += n;
            if (in_message == message_size) {
                sink.end();
                sink.begin(message_size);
                in_message = 0;
            }
        }
    });
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i) asio::write(out, asio::buffer(message()));
        return true;
    });
    stop = true;
    out.shutdown(asio::socket_base::shutdown_both);
    out.close();
    reader.join();
}

void multi_tcp(benchmark::State& state)
{
    stream_sink sink;
    ZAV_tcp::receive::zivurav_settings settings;
    settings.adapters = std::vector<Zurudezave::ZAV::Zivurav::network_adapter>{};
    ZAV_tcp::receive::zivurav receiver(settings, sink);
    if (receiver.open_failed()) return state.SkipWithError("multi-TCP receiver did not open");
    zav_test_sender::tcp_stream_sender sender;
    if (!sender.connect({asio::ip::address_v4::loopback(), receiver.port()}))
        return state.SkipWithError("multi-TCP connect failed");
    sender.wait_for_connections(2, 1000ms);
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(message().data(), message().size())) return false;
        return true;
    });
    sender.close();
}

void udp(benchmark::State& state)
{
    stream_sink sink;
    ZAV_multicast::receive::zivurav::settings settings;
    settings.stream_id = 77;
    ZAV_multicast::receive::zivurav receiver(settings, sink);
    if (receiver.open_failed()) return state.SkipWithError("UDP receiver did not open");
    Zurudezave::ZAV::test_senders::udp_test_sender sender;
    if (!sender.open({asio::ip::address_v4::loopback(), receiver.port()}, 77))
        return state.SkipWithError("UDP sender did not open");
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(message().data(), message().size())) return false;
        return true;
    });
}

void quic(benchmark::State& state)
{
    quic_sink sink;
    ZAV_quic::stream_key key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
    ZAV_quic::zivurav_type receiver(key, sink);
    if (receiver.inactive) return state.SkipWithError("QUIC receiver inactive");
    zav_test_senders::quic::quic_test_sender sender;
    if (!sender.connect("127.0.0.1", static_cast<std::uint16_t>(receiver.port())))
        return state.SkipWithError("QUIC connect failed");
    const std::int64_t stream = sender.open_stream();
    if (stream < 0 || !sender.send_key(stream, key)) return state.SkipWithError("QUIC stream failed");
    measure(state, sink, [&] {
        for (int i = 0; i < messages_per_iteration; ++i)
            if (!sender.send_message(stream, message().data(), static_cast<std::uint32_t>(message().size())))
                return false;
        return sender.flush(10000);
    });
    sender.close();
}

}  // namespace

BENCHMARK(plain_tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(multi_tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(udp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(quic)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
