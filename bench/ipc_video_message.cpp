// A 1080p UYVY frame (4,147,200 bytes, already written) handed from this
// process to a second one: from the post to the receiver's callback holding
// its views, against a Unix-domain stream socket carrying the same bytes
// between the same two processes. The two are interleaved and paired, each
// pair in alternating order; the child stamps the monotonic clock when it
// has the frame, so each figure is one hand-over.
#include "bench/process_pipes.h"
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/typed_receivers.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;

namespace {

constexpr size_t frame_bytes = 1920 * 1080 * 2;
constexpr const wchar_t* queue_name = L"bench.frames";

using bench_processes::now_ns;
using bench_processes::read_all;
using bench_processes::write_all;

// The receiving process: a video receiver whose callback takes the views and
// reports the time, and a socket reader that does the same for the bytes.
struct stamping_client : video::receive::client {
    int ack;
    void deliver_video(const video::message* m) override
    {
        const auto& v = m->ycbcr();
        benchmark::DoNotOptimize(v.m_data);
        const int64_t t = v.m_data && v.m_stride_in_bytes == 3840 ? now_ns() : -1;
        write_all(ack, &t, sizeof t);
    }
};

[[noreturn]] void child(int data, int ack)
{
    set_library_identifier(L"bench_ipc_");
    stamping_client c;
    c.ack = ack;
    {
        video::zivurav receiver(queue_name, &c, true);
        const int64_t ready = 0;
        write_all(ack, &ready, sizeof ready);
        std::vector<uint8_t> frame(frame_bytes);
        while (read_all(data, frame.data(), frame.size(), 30000)) {
            benchmark::DoNotOptimize(frame.data());
            const int64_t t = now_ns();
            write_all(ack, &t, sizeof t);
        }
    }
    ::_exit(0);
}

struct pair_run {
    pid_t pid = -1;
    int data = -1, ack = -1;
    // Removed once the destructor has waited for the children.
    bench_processes::private_name_dir names{"zav_bench_ipc_"};
    bool ok = false;

    pair_run()
    {
        if (!names.ok()) return;
        int sv[2], pp[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || ::pipe(pp) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(sv[0]);
            ::close(pp[0]);
            child(sv[1], pp[1]);
        }
        ::close(sv[1]);
        ::close(pp[1]);
        data = sv[0];
        ack = pp[0];
        set_library_identifier(L"bench_ipc_");
        int64_t ready = -1;
        ok = pid > 0 && read_all(ack, &ready, sizeof ready, 10000) && ready == 0;
    }
    ~pair_run()
    {
        if (data >= 0) ::close(data);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        if (ack >= 0) ::close(ack);
    }
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

void video_message_against_socket(benchmark::State& state)
{
    pair_run run;
    if (!run.ok) {
        state.SkipWithError("the receiving process did not start");
        return;
    }
    video::message frame(video::data_format_ycbcr_422_u8, 1920, 1080);
    std::vector<uint8_t> bytes(frame_bytes);
    for (int y = 0; y < 1080; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(frame.ycbcr().ptr(y));
        for (int x = 0; x < 3840; ++x) row[x] = bytes[size_t(y) * 3840 + x] = uint8_t(x * 7 + y);
    }
    const address to(queue_name);
    std::vector<double> ipc_us, socket_us;
    bool toggle = false;
    for (auto _ : state) {
        double pair[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const bool ipc = (k == 0) != toggle;
            int64_t stamp = -1;
            const int64_t start = now_ns();
            const bool sent = ipc ? frame.send(to, 1000) : write_all(run.data, bytes.data(), bytes.size());
            if (!sent || !read_all(run.ack, &stamp, sizeof stamp, 10000) || stamp < 0) {
                state.SkipWithError("a hand-over failed");
                return;
            }
            pair[ipc ? 0 : 1] = double(stamp - start) / 1000.0;
        }
        toggle = !toggle;
        ipc_us.push_back(pair[0]);
        socket_us.push_back(pair[1]);
        state.SetIterationTime(pair[0] / 1e6);
    }
    const double m_ipc = percentile(ipc_us, 0.5), m_sock = percentile(socket_us, 0.5);
    state.counters["ipc_median_us"] = m_ipc;
    state.counters["ipc_p99_us"] = percentile(ipc_us, 0.99);
    state.counters["socket_median_us"] = m_sock;
    state.counters["socket_p99_us"] = percentile(socket_us, 0.99);
    state.counters["ratio"] = m_sock > 0 ? m_ipc / m_sock : 0;
}

BENCHMARK(video_message_against_socket)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
