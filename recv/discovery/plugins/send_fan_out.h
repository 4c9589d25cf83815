#pragma once
// Send instances that fan one send out to every plugin: a parent per caller,
// a child per plugin that took the send, and a completion count that reaches
// the caller's completion once, after the last plugin finished with the item.
// A plugin's demand and states reach the caller as the "or" over all plugins.
#include "recv/discovery/plugins/plugin_interface.h"
#include "runtime/memory/block_pool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Zurudezave::ZAV::plugins {

using Zivurav::ZAV_plugin_interface_v2;
using Zivurav::ZAV_send_async_completion;

// The library's pool of the 24-byte completion counters.
Plugins::Lib::memory::block_pool& send_completion_pool();

class send_parent_instance;

class send_child_instance final : public ZAV_plugin_interface_v2::send_interface::send_data_callbacks_type,
                            public ZAV_plugin_interface_v2::send_interface::send_inst_interface {
public:
    send_child_instance(send_parent_instance* parent, ZAV_plugin_interface_v2::send_interface* plugin_send)
        : parent_(parent), plugin_send_(plugin_send)
    {
    }
    ~send_child_instance() = default;

    // send_data_callbacks_type, called by the plugin.
    void notify(uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) override;
    void set_states(uint8_t state0, uint8_t state1) override;
    void set_demand(uint8_t demand0, uint8_t demand1, uint8_t demand2) override;

    // send_inst_interface, called by the parent.
    void send_frame(const void* frame, ZAV_send_async_completion* completion) override;
    void send_data(const void* data, ZAV_send_async_completion* completion) override;
    void send_other(const void* item, ZAV_send_async_completion* completion) override;

    ZAV_plugin_interface_v2::send_interface::send_inst_interface* plugin_instance = nullptr;
    ZAV_plugin_interface_v2::send_interface* plugin_send() const { return plugin_send_; }

private:
    send_parent_instance* parent_;
    ZAV_plugin_interface_v2::send_interface* plugin_send_;
    std::atomic<uint32_t> demand_[3]{0, 0, 0};
    std::atomic<uint32_t> state_[2]{0, 0};
};

class send_parent_instance final : public ZAV_plugin_interface_v2::send_interface::send_inst_interface {
public:
    // Counts down the completions of one item; the last one reaches the caller.
    class async_completion_count final : public ZAV_send_async_completion {
    public:
        async_completion_count(uint32_t count, ZAV_send_async_completion* caller) : remaining_(count), caller_(caller)
        {
        }
        void completed(const void* item, uintptr_t arg1, uintptr_t arg2) override;

    private:
        std::atomic<uint32_t> remaining_;
        ZAV_send_async_completion* caller_;
    };

    explicit send_parent_instance(ZAV_plugin_interface_v2::send_interface::send_data_callbacks_type* callbacks)
        : callbacks_(callbacks)
    {
    }
    ~send_parent_instance() = default;

    void send_frame(const void* frame, ZAV_send_async_completion* completion) override;
    void send_data(const void* data, ZAV_send_async_completion* completion) override;
    void send_other(const void* item, ZAV_send_async_completion* completion) override;

    void add_child(send_child_instance* child);
    bool has_children() const;
    // Gives every child's plugin instance back to its plugin, last child
    // first, and frees the children.
    void destroy_children();
    void set_creating(bool creating) { creating_ = creating; }

    // From the children: add (new - old) to the totals and tell the caller.
    void change_demand(const int32_t delta[3]);
    void change_states(const int32_t delta[2]);
    void notify(uintptr_t arg1, uintptr_t arg2, uintptr_t arg3);

private:
    template <class Send>
    void fan_out(const void* item, ZAV_send_async_completion* completion, Send send);

    mutable std::shared_mutex child_lock_;
    std::vector<send_child_instance*> children_;
    std::atomic<bool> creating_{true};
    std::mutex totals_lock_;
    uint32_t demand_[3]{0, 0, 0};
    uint32_t state_[2]{0, 0};
    ZAV_plugin_interface_v2::send_interface::send_data_callbacks_type* callbacks_;
};

}  // namespace Zurudezave::ZAV::plugins
