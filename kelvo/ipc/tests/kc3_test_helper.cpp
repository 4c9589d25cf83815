// The other process of the two-process tests: it reads one command a line
// from standard input and answers with one line on standard output. Its
// library identifier is its first argument; the name directory comes with
// the environment.
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kelvo/ipc/steps.h"
#include "kelvo/ipc/trigger.h"
#include "kelvo/ipc/zivurav.h"

#include "platform/named/event.h"
#include "platform/named/named_mapping.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <random>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;

// The typed messages' commands, in their own file.
bool run_typed_command(std::istringstream& in, const std::string& cmd);

namespace {

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

struct counting_client : zivurav::client {
    std::atomic<int> delivered{0};
    std::atomic<unsigned> last_size{0};
    std::mutex lock;
    std::set<unsigned> sizes;  // of the messages that could be attached
    void deliver(unsigned block_id, unsigned offset) override
    {
        message m(block_id, offset);
        last_size = m.size();
        if (!m.error()) {
            std::lock_guard<std::mutex> l(lock);
            sizes.insert(m.size());
        }
        ++delivered;
    }
    bool got_size(unsigned size)
    {
        std::lock_guard<std::mutex> l(lock);
        return sizes.count(size) != 0;
    }
};

std::map<int, std::unique_ptr<message>> g_messages;
std::map<std::string, std::unique_ptr<zivurav>> g_receivers;
counting_client g_client;
std::unique_ptr<trigger> g_trigger;
std::map<uint32_t, memory_block*> g_blocks;
std::map<std::string, platform::named::event> g_events;
std::map<std::string, platform::named::mapping> g_mappings;
int g_next_slot = 0;

void answer(const std::string& line)
{
    std::cout << line << std::endl;
}

// The step this process dies at (SIGKILL, wherever it is), and at which hit;
// where a stop step is set, it stops there first (SIGSTOP, until the test
// continues it) and counts the hits of the other only from then on.
std::string g_stop_step;
std::string g_die_step;
int g_die_hits = 0;

void die_at_step(const char* step)
{
    if (!g_stop_step.empty()) {
        if (g_stop_step == step) {
            g_stop_step.clear();
            ::raise(SIGSTOP);
        }
        return;
    }
    if (g_die_step == step && --g_die_hits == 0) ::raise(SIGKILL);
}

long long ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

server* queue(const std::string& name)
{
    server* s = get_server(wide(name).c_str());
    if (s) s->release();  // the registry keeps its own reference
    return s;
}

uint32_t* block_words(uint32_t id)
{
    auto it = g_blocks.find(id);
    return it == g_blocks.end() ? nullptr : reinterpret_cast<uint32_t*>(it->second->view());
}

// Takes a held block's lock as the allocator does; its words, or null.
uint32_t* take_block_lock(uint32_t id)
{
    platform::named::event& e = g_events["met"];
    if (!e.open(kernel_name(memory_block_lock_name(id)), false, false)) return nullptr;
    uint32_t* w = block_words(id);
    if (!w || e.claim(0).lock(1000) == platform::named::claim_result::timed_out) return nullptr;
    w[0] = 1;
    return w;
}

void run(std::istringstream& in, const std::string& cmd)
{
    if (cmd == "alloc") {
        // alloc <type> <size>: a new message kept in a numbered slot
        unsigned type = 0, size = 0;
        in >> type >> size;
        auto m = std::make_unique<message>(size, e_message_type(type));
        if (m->error()) return answer("fail");
        for (unsigned k = 0; k < size && k < 64; ++k) *m->ptr(k) = uint8_t(k + 1);
        const int slot = g_next_slot++;
        std::ostringstream out;
        out << slot << " " << m->block_id() << " " << m->addr();
        g_messages[slot] = std::move(m);
        return answer(out.str());
    }
    if (cmd == "send") {
        int slot;
        std::string q;
        unsigned timeout;
        in >> slot >> q >> timeout;
        address a(wide(q));
        return answer(g_messages.count(slot) && g_messages[slot]->send(a, timeout) ? "ok" : "fail");
    }
    if (cmd == "release") {
        int slot;
        in >> slot;
        g_messages.erase(slot);
        return answer("ok");
    }
    if (cmd == "take") {
        // take <queue> <timeout>: the value, attached and kept in a slot
        std::string q;
        unsigned timeout;
        in >> q >> timeout;
        server* s = queue(q);
        unsigned b, o;
        if (!s || !s->get_message(b, o, timeout)) return answer("none");
        auto m = std::make_unique<message>(b, o);
        std::ostringstream out;
        out << b << " " << o;
        if (!m->error()) {
            const int slot = g_next_slot++;
            out << " slot " << slot << " size " << m->size() << " first " << unsigned(*m->ptr(0)) << " refs "
                << *reinterpret_cast<int32_t*>(m->ptr_raw() + 8);
            g_messages[slot] = std::move(m);
        }
        return answer(out.str());
    }
    if (cmd == "attach") {
        unsigned b, o;
        in >> b >> o;
        auto m = std::make_unique<message>(b, o);
        if (m->error()) return answer("fail");
        const int slot = g_next_slot++;
        std::ostringstream out;
        out << "ok " << slot << " opened " << the_page_cache().opened(int(b / 1024));
        g_messages[slot] = std::move(m);
        return answer(out.str());
    }
    if (cmd == "refs") {
        int slot;
        in >> slot;
        if (!g_messages.count(slot)) return answer("none");
        return answer(std::to_string(*reinterpret_cast<int32_t*>(g_messages[slot]->ptr_raw() + 8)));
    }
    if (cmd == "depth") {
        std::string q;
        in >> q;
        return answer(std::to_string(address(wide(q)).queue_depth()));
    }
    if (cmd == "post") {
        std::string q;
        unsigned b, o, timeout;
        in >> q >> b >> o >> timeout;
        server* s = queue(q);
        return answer(s && s->send_message(b, o, timeout) ? "ok" : "fail");
    }
    if (cmd == "receive") {
        // receive <queue> <hybernation 0/1>
        std::string q;
        int hyb;
        in >> q >> hyb;
        auto r = std::make_unique<zivurav>();
        r->set_hybernation(hyb != 0);
        if (!r->start(wide(q).c_str(), &g_client, task_general, false)) return answer("fail");
        const bool thread = r->has_thread();
        g_receivers[q] = std::move(r);
        return answer(thread ? "running" : "parked");
    }
    if (cmd == "pull-mode") {
        std::string q;
        in >> q;
        auto r = std::make_unique<zivurav>();
        if (!r->start(wide(q).c_str(), nullptr, task_general, false)) return answer("fail");
        g_receivers[q] = std::move(r);
        return answer("ok");
    }
    if (cmd == "delivered") {
        // delivered <count> <ms>: waits until that many arrived
        int n;
        unsigned ms;
        in >> n >> ms;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (g_client.delivered < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return answer(std::to_string(g_client.delivered.load()) + " " + std::to_string(g_client.last_size.load()));
    }
    if (cmd == "got-size") {
        // got-size <size> <ms>: whether a message of that size arrives in time
        unsigned size, ms;
        in >> size >> ms;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!g_client.got_size(size) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return answer(g_client.got_size(size) ? "yes" : "no");
    }
    if (cmd == "stop") {
        std::string q;
        in >> q;
        const auto start = std::chrono::steady_clock::now();
        if (g_receivers.count(q)) g_receivers[q]->stop();
        g_receivers.erase(q);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return answer(std::to_string(ms));
    }
    if (cmd == "alive") {
        std::string q;
        in >> q;
        address a(wide(q));
        server* s = queue(q);
        return answer(std::string(a.is_alive() ? "flag " : "noflag ") + (s && s->check_server_alive() ? "event" : "noevent"));
    }
    if (cmd == "send-if-alive") {
        int slot;
        std::string q;
        in >> slot >> q;
        address a(wide(q));
        a.send_type() = send_if_alive;
        return answer(g_messages.count(slot) && g_messages[slot]->send(a, 0) ? "ok" : "fail");
    }
    if (cmd == "trigger") {
        g_trigger = std::make_unique<trigger>();
        return answer(std::to_string(g_trigger->trigger_id()));
    }
    if (cmd == "set-displayed") {
        int slot;
        in >> slot;
        g_messages[slot]->set_displayed_trigger(*g_trigger);
        return answer(std::to_string(g_messages[slot]->trigger_id()));
    }
    if (cmd == "displayed") {
        int slot;
        in >> slot;
        g_messages[slot]->displayed();
        return answer("ok");
    }
    if (cmd == "trigger-wait") {
        unsigned ms;
        in >> ms;
        return answer(g_trigger && g_trigger->wait(ms) ? "signalled" : "timeout");
    }
    if (cmd == "debug-send") {
        int n;
        in >> n;
        int sent = 0;
        for (int k = 0; k < n; ++k) sent += debug_output(L"test", L"line %d\r\n", k);
        return answer(std::to_string(sent));
    }
    if (cmd == "debug-pull") {
        // debug-pull <flush> <max>: the contents pulled, joined by commas
        int flush, n;
        in >> flush >> n;
        debug::pull viewer(L"KC3.debug", flush != 0);
        std::string out;
        for (int k = 0; k < n; ++k) {
            const debug::message* m = viewer(0);
            if (!m) break;
            const std::wstring c = m->content_text();
            out += std::string(c.begin(), c.end()) + ",";
            m->release();
        }
        return answer(out.empty() ? "none" : out);
    }
    if (cmd == "hold-block") {
        uint32_t id;
        in >> id;
        auto* b = new memory_block(id, false);
        if (b->error()) {
            b->release();
            return answer("fail");
        }
        g_blocks[id] = b;
        return answer("ok");
    }
    if (cmd == "put-header") {
        // put-header <block> <type>: a message header in the held block's first chunk
        uint32_t id, type;
        in >> id >> type;
        memory_block* b = g_blocks[id];
        uint8_t* p = b ? b->chunk_alloc(64, memory_block::lock_wait::wait) : nullptr;
        if (!p) return answer("fail");
        auto* h = reinterpret_cast<uint32_t*>(p);
        h[0] = type;
        h[1] = 4;
        h[2] = 1;
        return answer(std::to_string(p - b->view()));
    }
    if (cmd == "die-holding-block-lock") {
        // Takes the block's lock as the allocator does and half-unlinks the
        // big free chunk, then dies.
        uint32_t id;
        in >> id;
        uint32_t* w = take_block_lock(id);
        if (!w) return answer("fail");
        w[2 + 21] = 0;
        answer("holding");
        ::raise(SIGKILL);
    }
    if (cmd == "stop-holding-block-lock") {
        // Takes the block's lock as the allocator does, then stops (SIGSTOP)
        // inside it: alive, and never letting go until it is continued.
        uint32_t id;
        in >> id;
        uint32_t* w = take_block_lock(id);
        if (!w) return answer("fail");
        answer("holding");
        ::raise(SIGSTOP);
        w[0] = 0;
        g_events["met"].claim(0).unlock();
        return;
    }
    if (cmd == "die-at") {
        // die-at <step> <hit>: SIGKILL at that hit of a named step
        in >> g_die_step >> g_die_hits;
        Kelvo::ipc_steps::set_hook(&die_at_step);
        return answer("armed");
    }
    if (cmd == "stop-then-die-at") {
        // stop-then-die-at <stop step> <step> <hit>: SIGSTOP at the first
        // step, then SIGKILL at that hit of the other once continued
        // ("none": it goes on)
        in >> g_stop_step >> g_die_step >> g_die_hits;
        Kelvo::ipc_steps::set_hook(&die_at_step);
        return answer("armed");
    }
    if (cmd == "churn") {
        // churn <n>: allocates raw messages of varying sizes, keeping up to
        // four and releasing one of them at random after each
        int n = 0;
        in >> n;
        std::vector<std::unique_ptr<message>> live;
        uint32_t x = 12345;
        bool ok = true;
        for (int k = 0; k < n && ok; ++k) {
            x = x * 1103515245u + 12345u;
            live.push_back(std::make_unique<message>(40 + (x >> 8) % 700, message_type_raw));
            ok = !live.back()->error();
            if (live.size() > 4) live.erase(live.begin() + std::ptrdiff_t((x >> 16) % live.size()));
        }
        live.clear();
        return answer(ok ? "ok" : "fail");
    }
    if (cmd == "send-range") {
        // send-range <from> <to> <queue> <timeout>: the held messages of
        // slots from to to - 1, in turn, each kept
        int from, to;
        std::string q;
        unsigned timeout;
        in >> from >> to >> q >> timeout;
        address a(wide(q));
        int sent = 0, failed = 0;
        for (int slot = from; slot < to; ++slot)
            ++(g_messages.count(slot) && g_messages[slot]->send(a, timeout) ? sent : failed);
        return answer(std::to_string(sent) + " " + std::to_string(failed));
    }
    if (cmd == "release-range") {
        int from, to;
        in >> from >> to;
        for (int slot = from; slot < to; ++slot) g_messages.erase(slot);
        return answer("ok");
    }
    if (cmd == "take-release") {
        // take-release <queue> <n> <timeout>: takes n messages, releasing
        // each as it comes; how many, and the milliseconds it took
        std::string q;
        int n;
        unsigned timeout;
        in >> q >> n >> timeout;
        server* s = queue(q);
        int got = 0;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned b, o; s && got < n && s->get_message(b, o, timeout);) {
            message m(b, o);
            got += !m.error();
        }
        return answer(std::to_string(got) + " " + std::to_string(ms_since(start)));
    }
    if (cmd == "hold-mapping") {
        // The block's shared memory held open, nothing set up in it.
        uint32_t id;
        in >> id;
        const bool ok = g_mappings["block" + std::to_string(id)].open(
            kernel_name(memory_block_name(id)), memory_block_bytes, platform::named::open_mode::create_or_open);
        return answer(ok ? "ok" : "fail");
    }
    if (cmd == "reclaim") {
        // The counts of dead holders given back, as before a bucket grows.
        int bucket;
        in >> bucket;
        return answer(the_page_cache().reclaim_dead_holders(bucket) ? "yes" : "no");
    }
    if (cmd == "audit") {
        // audit <block>: its words under its lock, repaired if need be
        uint32_t id;
        in >> id;
        memory_block* b = the_page_cache().open_up_to(id);
        if (!b) return answer("fail");
        const auto a = b->audit();
        std::ostringstream out;
        out << "tags " << a.tags_agree << " lists " << a.lists_agree << " map " << a.map_agrees << " withdrawn "
            << b->withdrawn() << " record " << (b->reference_tag() != 0) << " mapped " << b->has_chunk_map()
            << " free " << a.free_words << " largest " << a.largest_free << " out " << a.handed_out;
        return answer(out.str());
    }
    if (cmd == "refused") {
        return answer(std::to_string(refused_references()));
    }
    if (cmd == "die-holding-claim") {
        // die-holding-claim <queue> <read|write>
        std::string q, which;
        in >> q >> which;
        server* s = queue(q);
        if (!s) return answer("fail");
        if (which == "read") s->lock_read(); else s->lock_write();
        answer("holding");
        ::raise(SIGKILL);
    }
    if (cmd == "exit") {
        // exit() with receive threads running and messages held, as a
        // program that ends without tidying up does.
        answer("exiting");
        std::exit(0);
    }
    if (cmd == "die") {
        answer("dying");
        ::raise(SIGKILL);
    }
    if (cmd == "scribble") {
        // scribble <what> <arg>: damage shared words as a hostile process could
        std::string what;
        in >> what;
        if (what == "ring") {
            std::string q;
            in >> q;
            server* s = queue(q);
            if (!s) return answer("fail");
            auto* w = reinterpret_cast<int32_t*>(s->block());
            w[0] = 1000;
            w[1] = -77;
            w[2] = 99999;
            auto* slots = reinterpret_cast<uint64_t*>(s->block() + 32);
            slots[3] = uint64_t(4096) << 32 | 100;        // not aligned
            slots[4] = uint64_t(4096) << 32 | 0x7FFFFFE0;  // past the block
            slots[5] = uint64_t(999999) << 32 | 128;       // no such block
            slots[6] = uint64_t(4096) << 32 | 32;          // inside the block header
            return answer("ok");
        }
        uint32_t id;
        in >> id;
        uint32_t* w = block_words(id);
        if (what == "block-header") {
            if (!w) return answer("fail");
            for (int k = 2; k < 24; ++k) w[k] = 0xFFFFFFF0u - uint32_t(k);
            return answer("ok");
        }
        if (what == "map-mark") {
            // The record's mark of the chunk map, as a block set up by a
            // build without the map has it.
            if (!w) return answer("fail");
            w[implementation::block_words - block_record_words + 8 + 3] = 0;
            return answer("ok");
        }
        if (what == "chunks") {
            int slot;
            in >> slot;
            message& m = *g_messages[slot];
            const size_t i = size_t(m.ptr_raw() - m.memory_page().first) / 4 - 8;
            reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(m.memory_page().first))[i + 2] = 0x7FFFFFF8;
            return answer("ok");
        }
        if (what == "debug") {
            int slot;
            in >> slot;
            auto* data = reinterpret_cast<uint32_t*>(g_messages[slot]->ptr(0));
            data[0] = 0x40000000;
            data[1] = 0x40000000;
            return answer("ok");
        }
        return answer("fail");
    }
    if (cmd == "garbage") {
        // garbage <queue> <ms> <seed>: random words at random places of the
        // queue block for a while, as a crashing process could leave them,
        // ending with every slot full of values no post writes and the count
        // negative.
        std::string q;
        unsigned ms = 0, seed = 0;
        in >> q >> ms >> seed;
        server* s = queue(q);
        if (!s) return answer("fail");
        std::mt19937 random(seed);
        auto* words = reinterpret_cast<std::atomic<uint32_t>*>(s->block());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int writes = 0;
        while (std::chrono::steady_clock::now() < until) {
            words[random() % (server_block_size / 4)].store(uint32_t(random()));
            if (++writes % 64 == 0) std::this_thread::yield();
        }
        auto* slots = reinterpret_cast<std::atomic<uint64_t>*>(s->block() + 32);
        for (int k = 0; k < ring_slots; ++k) slots[k].store(uint64_t(0x9E3779B9u + k) << 32 | (random() | 1));
        words[2].store(uint32_t(-7));
        return answer("ok " + std::to_string(writes));
    }
    if (cmd == "exists") {
        std::string name;
        in >> name;
        return answer(platform::named::object_exists(kernel_name(wide(name))) ? "yes" : "no");
    }
    if (run_typed_command(in, cmd)) return;
    answer("unknown");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) set_library_identifier(wide(argv[1]).c_str());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") break;
        run(in, cmd);
    }
    g_receivers.clear();
    g_messages.clear();
    for (auto& b : g_blocks) b.second->release();
    return 0;
}
