// The other process of the model and trigger-sync tests: one command a line
// on standard input, one answer a line on standard output. Its library
// identifier is its first argument; the name directory comes with the
// environment.
#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/cross_process_lock.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/mapped_file.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/state_block.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Kelvo::Zuzuzerodured4::implementation;

namespace {

std::wstring wide(const std::string& s)
{
    // Each byte becomes one wide character with no decoding, so names and identifiers have to be
    // plain ASCII to come through unchanged.
    return std::wstring(s.begin(), s.end());
}

struct counting_listener : model_callback_apc_interface {
    std::atomic<int> heard{0};
    void model_changed() override { ++heard; }
};

counting_listener g_listener;
std::unique_ptr<apc_thread_callback> g_dispatcher;
apc_event* g_event = nullptr;
// The latest snapshot prepared per model name. Each non-null entry owns one reference, given back
// when a later "prepare" replaces it or when main ends.
std::map<std::string, const state_data*> g_prepared;

// A lock over a model's section built here, apart from the model object, so
// that the process can die holding it.
struct raw_lock {
    // Member order matters: the lock is set up on holds, and holds points into the section's
    // memory, so destruction in reverse order takes the mapping away last.
    Kelvo::Zuzuzerodured3::implementation::mapped_file section;
    hold_table holds;
    lock_rw_cross_process lock;
};
std::unique_ptr<raw_lock> g_raw;

// Gives the reference from get_server back before returning, so callers borrow the pointer and
// must not release it. Null means the model could not be had.
model_view_cross_process* model(const std::string& name)
{
    auto* m = model_view_cross_process_cache::get_cache().get_server(wide(name));
    if (m) m->release();
    return m;
}

std::string run(std::istringstream& in, const std::string& cmd)
{
    std::string name;
    if (cmd == "fire") {
        unsigned id = 0;
        in >> id;
        // Nothing is sent here: a throwaway message carries the trigger number just so that
        // displayed() can be called on it.
        Kelvo::Zuzuzerodured3::implementation::message m(8, Kelvo::Zuzuzerodured3::implementation::message_type_raw);
        m.set_displayed_trigger(id);
        m.displayed();
        return "ok";
    }
    if (cmd == "make_event") {
        // Static, so that an event whose number was handed out lives on after the command returns.
        static std::vector<std::unique_ptr<apc_event>> kept;
        kept.push_back(std::make_unique<apc_event>());
        return std::to_string(kept.back()->number());
    }
    in >> name;
    if (cmd == "listen") {
        if (!g_dispatcher) g_dispatcher = std::make_unique<apc_thread_callback>();
        auto* m = model(name);
        return m && g_dispatcher->add_callback(m, &g_listener) ? "ok" : "fail";
    }
    if (cmd == "heard") return std::to_string(g_listener.heard.load());
    if (cmd == "listen_event") {
        static apc_event e;
        g_event = &e;
        auto* m = model(name);
        return m && e.add_callback(m, nullptr) ? "ok" : "fail";
    }
    if (cmd == "event_set") {
        // event_set <ms>: whether the listener's event was set within the time
        const unsigned ms = unsigned(std::stoul(name));
        // The shared read above took the milliseconds as text into name. Without an earlier
        // "listen_event" there is no event, and the answer is "timeout" at once.
        return g_event && g_event->wait(ms) ? "set" : "timeout";
    }
    if (cmd == "prepare") {
        auto* m = model(name);
        if (!m) return "fail";
        // A name's first use inserts a null entry here, so there is nothing to release.
        if (auto* old = g_prepared[name]) old->release();
        g_prepared[name] = m->sync(nullptr);
        return "ok " + std::to_string(m->time_stamp());
    }
    if (cmd == "race") {
        long long at = 0;
        in >> at;
        auto* m = model(name);
        if (!m) return "fail";
        auto* fresh = new state_data(4);
        // Spins instead of sleeping, so that helpers given the same tick count reach changed() as
        // close together as possible.
        while (std::chrono::steady_clock::now().time_since_epoch().count() < at) {
        }
        // Compares against the snapshot from "prepare", not a new one: racers that prepared from
        // the same state all offer a successor to it.
        const bool won = m->changed(fresh, g_prepared[name]);
        fresh->release();
        return won ? "1" : "0";
    }
    if (cmd == "hold_write" || cmd == "hold_read") {
        g_raw = std::make_unique<raw_lock>();
        if (!g_raw->section.setup(model_section_name(wide(name)).c_str(), model_section_bytes, false, true))
            return "fail";
        auto* words = reinterpret_cast<std::atomic<int32_t>*>(g_raw->section.ptr());
        // The offsets count 32-bit words, so these two pointers lie 4 and 24 bytes into the
        // section.
        g_raw->holds = hold_table(reinterpret_cast<hold_record*>(g_raw->section.ptr(hold_table_offset)), words + 1,
                                  words + 6);
        const std::wstring id = Kelvo::Zuzuzerodured3::implementation::library_identifier();
        g_raw->lock.setup(&g_raw->holds, 0, id + L"tvx_kc4_mv_lock_" + wide(name));
        if (cmd == "hold_write")
            g_raw->lock.write_lock();
        else
            g_raw->lock.read_lock();
        // Returns without unlocking; g_raw keeps the lock held across commands, so a following
        // "die" ends the process while it holds it.
        return "held";
    }
    return "unknown";
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the first command runs, since "hold_write" and "hold_read" build the lock's name
    // from the identifier.
    if (argc > 1) Kelvo::Zuzuzerodured3::set_library_identifier(wide(argv[1]).c_str());
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") {
            std::cout << "bye" << std::endl;
            break;
        }
        if (cmd == "die") {
            // endl flushes the answer before SIGKILL, which runs no destructors and flushes no
            // buffers.
            std::cout << "dying" << std::endl;
            ::raise(SIGKILL);
        }
        std::cout << run(in, cmd) << std::endl;
    }
    for (auto& p : g_prepared)
        if (p.second) p.second->release();
    // Ends the dispatcher while g_listener, which it was given by pointer, still exists.
    g_dispatcher.reset();
    return 0;
}
