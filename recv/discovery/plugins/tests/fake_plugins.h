#pragma once
// In-process plugins and caller callbacks for the tests of the plugin set and
// the send fan-out.
#include "recv/discovery/plugins/plugin_interface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace plugin_test {

using namespace Zurudezave::ZAV::Zivurav;
using send_interface = ZAV_plugin_interface_v2::send_interface;
using send_api = ZAV_plugin_interface_v2::send_interface;

// A plugin that only sends: each instance holds what it is given until
// complete_all, and reports the demand and states the test sets.
class fake_send_plugin final : public ZAV_plugin_interface_v2, public send_api {
public:
    struct instance final : send_api::send_inst_interface {
        fake_send_plugin* owner;
        send_api::send_data_callbacks_type* callbacks;
        instance(fake_send_plugin* o, send_api::send_data_callbacks_type* c) : owner(o), callbacks(c) {}
        void send_frame(const void* f, ZAV_send_async_completion* c) override { owner->hold("frame", f, c); }
        void send_data(const void* d, ZAV_send_async_completion* c) override { owner->hold("data", d, c); }
        void send_other(const void* o, ZAV_send_async_completion* c) override { owner->hold("other", o, c); }
    };

    bool accept = true;       // create answers this
    bool leave_null = false;  // create answers true but makes no instance
    bool valid = true;

    bool is_valid() override { return valid; }
    ZAV_plugin_interface_v2::recv_interface* get_recv() override { return nullptr; }
    send_api* get_send() override { return this; }
    ZAV_plugin_interface_v2::find_interface* get_find() override { return nullptr; }
    uintptr_t request(uintptr_t) override { return 0; }

    bool create(send_inst_interface** out, const send_settings* settings) override
    {
        if (!accept) return false;
        if (leave_null) return true;
        instances.push_back(std::make_unique<instance>(this, settings->callbacks));
        *out = instances.back().get();
        return true;
    }
    void destroy(send_inst_interface* inst) override
    {
        ++destroyed;
        std::erase_if(instances, [&](const auto& i) { return i.get() == inst; });
    }

    void hold(const char* what, const void* item, ZAV_send_async_completion* c)
    {
        std::lock_guard lock(mutex);
        held.emplace_back(what, item, c);
    }
    void complete_all()
    {
        std::vector<std::tuple<std::string, const void*, ZAV_send_async_completion*>> items;
        {
            std::lock_guard lock(mutex);
            items.swap(held);
        }
        for (auto& [what, item, c] : items)
            if (c) c->completed(item, 1, 2);
    }
    void set_demand(uint8_t a, uint8_t b, uint8_t c)
    {
        for (auto& i : instances) i->callbacks->set_demand(a, b, c);
    }
    void set_states(uint8_t a, uint8_t b)
    {
        for (auto& i : instances) i->callbacks->set_states(a, b);
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<instance>> instances;
    std::vector<std::tuple<std::string, const void*, ZAV_send_async_completion*>> held;
    int destroyed = 0;
};

// What the sending caller sees.
class caller_callbacks : public send_api::send_data_callbacks_type {
public:
    void notify(uintptr_t a, uintptr_t b, uintptr_t c) override { notified.push_back({a, b, c}); }
    void set_states(uint8_t a, uint8_t b) override { states.push_back({a, b}); }
    void set_demand(uint8_t a, uint8_t b, uint8_t c) override { demand.push_back({a, b, c}); }
    std::vector<std::vector<uintptr_t>> notified;
    std::vector<std::vector<int>> states;
    std::vector<std::vector<int>> demand;
};

class counting_completion : public ZAV_send_async_completion {
public:
    void completed(const void* item, uintptr_t a, uintptr_t b) override
    {
        ++count;
        last_item = item;
        last_args = {a, b};
    }
    std::atomic<int> count{0};
    const void* last_item = nullptr;
    std::pair<uintptr_t, uintptr_t> last_args;
};

// A frame record: the fourth 32-bit field is the kind.
struct frame_record {
    uint32_t a = 0, b = 0, c = 0, kind = 0;
};

}  // namespace plugin_test
