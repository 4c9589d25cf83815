// 3,000 small XML messages sent from this process to a reader in a second
// one, while a third process holds K small XML messages in the same page
// (`new xml::message("<n/>")` K times, kept), against the same batch with
// nothing held. Every received reference is checked against the chunks its
// page handed out: the two figures show whether that check grows with what
// other processes hold. Each iteration runs one batch of each, in
// alternating order; the holder takes its K messages before the held batch
// and gives them back after it, outside the timed part. A figure is one
// batch, from the first allocation to the reader's callback holding the last
// message (the reader stamps the monotonic clock).
#include "bench/process_pipes.h"
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/typed_receivers.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;

namespace {

constexpr int batch = 3000;
constexpr const wchar_t* queue_name = L"bench.xml";
constexpr const wchar_t* identifier = L"bench_refs_";

using bench_processes::median;
using bench_processes::now_ns;
using bench_processes::read_all;
using bench_processes::write_all;

// The reader: stamps the clock when it holds the last message of a batch.
struct counting_client : xml::receive::client {
    int ack = -1;
    int seen = 0;
    void deliver_xml(const xml::message* m) override
    {
        benchmark::DoNotOptimize(static_cast<const char*>(*m));
        if (++seen % batch != 0) return;
        const int64_t t = now_ns();
        write_all(ack, &t, sizeof t);
    }
};

[[noreturn]] void reader(int ack)
{
    set_library_identifier(identifier);
    counting_client c;
    c.ack = ack;
    {
        xml::zivurav receiver(queue_name, &c, true);
        const int64_t ready = 0;
        write_all(ack, &ready, sizeof ready);
        // Ends when the writer closes its end of the pipe.
        pollfd pf{ack, 0, 0};
        while (::poll(&pf, 1, 30000) == 0) {
        }
    }
    ::_exit(0);
}

// The holder: 'h' and a count takes that many small messages and keeps
// them, 'r' gives them back; each command is answered with the number held.
[[noreturn]] void holder(int commands, int answers)
{
    set_library_identifier(identifier);
    std::vector<xml::message*> held;
    char c = 0;
    while (read_all(commands, &c, 1, 120000)) {
        int32_t count = 0;
        if (c == 'h' && read_all(commands, &count, sizeof count, 1000))
            for (int k = 0; k < count; ++k) {
                auto* m = new xml::message("<n/>");
                if (m->error()) {
                    m->release();
                    break;
                }
                held.push_back(m);
            }
        else
            for (auto* m : std::exchange(held, {})) m->release();
        const int64_t n = int64_t(held.size());
        write_all(answers, &n, sizeof n);
    }
    for (auto* m : held) m->release();
    ::_exit(0);
}

// Started once, before this process uses the library, and shared by every
// run of the benchmark: the library keeps its queues and pages for the life
// of the process.
struct three_processes {
    pid_t reader_pid = -1, holder_pid = -1;
    int ack = -1, to_holder = -1, from_holder = -1;
    // Removed once the destructor has waited for the children.
    bench_processes::private_name_dir names{"zav_bench_refs_"};
    bool ok = false;

    three_processes()
    {
        if (!names.ok()) return;
        int a[2], h1[2], h2[2];
        if (::pipe(a) != 0 || ::pipe(h1) != 0 || ::pipe(h2) != 0) return;
        reader_pid = ::fork();
        if (reader_pid == 0) {
            ::close(a[0]);
            ::close(h1[0]), ::close(h1[1]), ::close(h2[0]), ::close(h2[1]);
            reader(a[1]);
        }
        ::close(a[1]);
        ack = a[0];
        holder_pid = ::fork();
        if (holder_pid == 0) {
            ::close(ack);
            ::close(h1[1]);
            ::close(h2[0]);
            holder(h1[0], h2[1]);
        }
        ::close(h1[0]);
        ::close(h2[1]);
        to_holder = h1[1];
        from_holder = h2[0];
        set_library_identifier(identifier);
        int64_t ready = -1;
        ok = reader_pid > 0 && holder_pid > 0 && read_all(ack, &ready, sizeof ready, 10000) && ready == 0;
    }
    ~three_processes()
    {
        if (to_holder >= 0) ::close(to_holder);
        if (holder_pid > 0) ::waitpid(holder_pid, nullptr, 0);
        if (from_holder >= 0) ::close(from_holder);
        if (ack >= 0) ::close(ack);
        if (reader_pid > 0) ::waitpid(reader_pid, nullptr, 0);
    }
    // The number of messages the holder holds afterwards, or -1.
    int64_t tell_holder(char c, int32_t count = 0)
    {
        int64_t n = -1;
        if (!write_all(to_holder, &c, 1) || (c == 'h' && !write_all(to_holder, &count, sizeof count)) ||
            !read_all(from_holder, &n, sizeof n, 120000))
            return -1;
        return n;
    }
};

three_processes& processes()
{
    static three_processes run;
    return run;
}

struct batch_result {
    double ms = 0;
    double longest_alloc_us = 0;
    bool ok = false;
};

batch_result send_batch(three_processes& run, const address& to)
{
    batch_result r;
    char text[48];
    const int64_t start = now_ns();
    int64_t longest = 0;
    for (int k = 0; k < batch; ++k) {
        std::snprintf(text, sizeof text, "<frame n=\"%d\"/>", k);
        const int64_t a = now_ns();
        xml::message m(text);
        longest = std::max(longest, now_ns() - a);
        if (m.error() || !m.send(to, 1000)) return r;
    }
    int64_t stamp = -1;
    if (!read_all(run.ack, &stamp, sizeof stamp, 120000) || stamp < start) return r;
    r.ms = double(stamp - start) / 1e6;
    r.longest_alloc_us = double(longest) / 1e3;
    r.ok = true;
    return r;
}

void xml_batch_with_messages_held(benchmark::State& state)
{
    const int count = int(state.range(0));
    three_processes& run = processes();
    if (!run.ok) {
        state.SkipWithError("the reader or the holder did not start");
        return;
    }
    const address to(queue_name);
    std::vector<double> none_ms, held_ms, held_alloc_us;
    bool toggle = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool held = (k == 0) != toggle;
            if (held && run.tell_holder('h', count) != count) {
                state.SkipWithError("the holder did not take its messages");
                return;
            }
            const batch_result r = send_batch(run, to);
            if (held && run.tell_holder('r') != 0) {
                state.SkipWithError("the holder did not give its messages back");
                return;
            }
            if (!r.ok) {
                state.SkipWithError("a batch was not delivered");
                return;
            }
            (held ? held_ms : none_ms).push_back(r.ms);
            if (held) held_alloc_us.push_back(r.longest_alloc_us);
        }
        toggle = !toggle;
        state.SetIterationTime(held_ms.back() / 1e3);
    }
    const double none = median(none_ms), held = median(held_ms);
    state.counters["none_held_ms"] = none;
    state.counters["held_ms"] = held;
    state.counters["ratio"] = none > 0 ? held / none : 0;
    state.counters["held_longest_alloc_us"] =
        held_alloc_us.empty() ? 0 : *std::max_element(held_alloc_us.begin(), held_alloc_us.end());
}

BENCHMARK(xml_batch_with_messages_held)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
