#include "recv/discovery/plugins/send_fan_out.h"

#include <cstring>
#include <new>

namespace Zurudezave::ZAV::plugins {

static_assert(sizeof(send_parent_instance::async_completion_count) == 24);

Plugins::Lib::memory::block_pool& send_completion_pool()
{
    static Plugins::Lib::memory::block_pool pool;
    return pool;
}

namespace {

constexpr size_t k_count_alignment = 8;

// The frame kind: the record's fourth 32-bit field.
uint32_t frame_kind(const void* frame)
{
    uint32_t kind = 0;
    std::memcpy(&kind, static_cast<const uint8_t*>(frame) + 3 * sizeof(uint32_t), sizeof kind);
    return kind;
}

}  // namespace

// ---- completion count ----

void send_parent_instance::async_completion_count::completed(const void* item, uintptr_t arg1, uintptr_t arg2)
{
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ZAV_send_async_completion* caller = caller_;
    this->~async_completion_count();
    send_completion_pool().free(this);
    if (caller) caller->completed(item, arg1, arg2);
}

// ---- parent ----

template <class Send>
void send_parent_instance::fan_out(const void* item, ZAV_send_async_completion* completion, Send send)
{
    std::shared_lock lock(child_lock_);
    if (children_.empty()) return;
    ZAV_send_async_completion* count = nullptr;
    if (void* block = send_completion_pool().alloc(sizeof(async_completion_count), k_count_alignment))
        count = new (block) async_completion_count(uint32_t(children_.size()), completion);
    // The count may go the moment the last child completes, so the list is
    // walked by index and the count is not touched after the last call.
    const size_t n = children_.size();
    for (size_t i = 0; i < n; ++i) send(children_[i], item, count);
}

void send_parent_instance::send_frame(const void* frame, ZAV_send_async_completion* completion)
{
    fan_out(frame, completion, [](send_child_instance* c, const void* f, ZAV_send_async_completion* k) {
        c->send_frame(f, k);
    });
}

void send_parent_instance::send_data(const void* data, ZAV_send_async_completion* completion)
{
    fan_out(data, completion, [](send_child_instance* c, const void* d, ZAV_send_async_completion* k) {
        c->send_data(d, k);
    });
}

void send_parent_instance::send_other(const void* item, ZAV_send_async_completion* completion)
{
    fan_out(item, completion, [](send_child_instance* c, const void* o, ZAV_send_async_completion* k) {
        c->send_other(o, k);
    });
}

void send_parent_instance::add_child(send_child_instance* child)
{
    std::unique_lock lock(child_lock_);
    children_.push_back(child);
}

bool send_parent_instance::has_children() const
{
    std::shared_lock lock(child_lock_);
    return !children_.empty();
}

void send_parent_instance::destroy_children()
{
    std::vector<send_child_instance*> children;
    {
        std::unique_lock lock(child_lock_);
        children.swap(children_);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        send_child_instance* child = *it;
        if (child->plugin_instance) child->plugin_send()->destroy(child->plugin_instance);
        delete child;
    }
}

void send_parent_instance::change_demand(const int32_t delta[3])
{
    std::lock_guard lock(totals_lock_);
    for (int i = 0; i < 3; ++i) demand_[i] += uint32_t(delta[i]);
    if (callbacks_) callbacks_->set_demand(demand_[0] != 0, demand_[1] != 0, demand_[2] != 0);
}

void send_parent_instance::change_states(const int32_t delta[2])
{
    std::lock_guard lock(totals_lock_);
    for (int i = 0; i < 2; ++i) state_[i] += uint32_t(delta[i]);
    if (callbacks_) callbacks_->set_states(state_[0] != 0, state_[1] != 0);
}

void send_parent_instance::notify(uintptr_t arg1, uintptr_t arg2, uintptr_t arg3)
{
    if (callbacks_) callbacks_->notify(arg1, arg2, arg3);
}

// ---- child ----

void send_child_instance::notify(uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) { parent_->notify(arg1, arg2, arg3); }

void send_child_instance::set_demand(uint8_t demand0, uint8_t demand1, uint8_t demand2)
{
    const uint8_t values[3] = {demand0, demand1, demand2};
    int32_t delta[3];
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        const uint32_t old = demand_[i].exchange(values[i]);
        delta[i] = int32_t(values[i]) - int32_t(old);
        changed |= delta[i] != 0;
    }
    if (changed) parent_->change_demand(delta);
}

void send_child_instance::set_states(uint8_t state0, uint8_t state1)
{
    const uint8_t values[2] = {state0, state1};
    int32_t delta[2];
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const uint32_t old = state_[i].exchange(values[i]);
        delta[i] = int32_t(values[i]) - int32_t(old);
        changed |= delta[i] != 0;
    }
    if (changed) parent_->change_states(delta);
}

void send_child_instance::send_frame(const void* frame, ZAV_send_async_completion* completion)
{
    // A kind other than 0 or 1 never reaches the plugin; it is finished with
    // at once, so the caller's completion still comes exactly once.
    const uint32_t kind = frame ? frame_kind(frame) : 2;
    const bool wanted = (kind == 0 || kind == 1) && demand_[kind].load() != 0;
    if (wanted && plugin_instance)
        plugin_instance->send_frame(frame, completion);
    else if (completion)
        completion->completed(frame, 0, 0);
}

void send_child_instance::send_data(const void* data, ZAV_send_async_completion* completion)
{
    if (demand_[2].load() != 0 && plugin_instance)
        plugin_instance->send_data(data, completion);
    else if (completion)
        completion->completed(data, 0, 0);
}

void send_child_instance::send_other(const void* item, ZAV_send_async_completion* completion)
{
    if (plugin_instance)
        plugin_instance->send_other(item, completion);
    else if (completion)
        completion->completed(item, 0, 0);
}

}  // namespace Zurudezave::ZAV::plugins
