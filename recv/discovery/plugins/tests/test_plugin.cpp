// A plugin module for the tests. Each entry-point call makes a new plugin
// that lists the sources it is told, makes receivers for addresses starting
// "test:", and holds every frame it is sent until told to complete them.
// ZAV_TEST_PLUGIN_MODE 1: the entry point refuses; 2: there is no entry point.
#include "recv/discovery/plugins/tests/test_plugin_control.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Zurudezave::ZAV::Zivurav;
using plugin_test::test_plugin_control;

std::atomic<uint32_t> g_instances{0};

class test_plugin;

class test_receiver final : public ZAV_plugin_interface_v2::recv_interface::receiver_type {
public:
    void control(const char* xml, const void*) override { last = xml ? xml : ""; }
    std::string last;
};

class test_send_instance final : public ZAV_plugin_interface_v2::send_interface::send_inst_interface {
public:
    explicit test_send_instance(test_plugin* owner, ZAV_plugin_interface_v2::send_interface::send_data_callbacks_type* cb)
        : owner_(owner), callbacks(cb)
    {
    }
    void send_frame(const void* frame, ZAV_send_async_completion* completion) override;
    void send_data(const void* data, ZAV_send_async_completion* completion) override { send_frame(data, completion); }
    void send_other(const void* item, ZAV_send_async_completion* completion) override { send_frame(item, completion); }

    test_plugin* owner_;
    ZAV_plugin_interface_v2::send_interface::send_data_callbacks_type* callbacks;
};

class test_plugin final : public ZAV_plugin_interface_v2,
                    public ZAV_plugin_interface_v2::find_interface,
                    public ZAV_plugin_interface_v2::recv_interface,
                    public ZAV_plugin_interface_v2::send_interface {
public:
    bool is_valid() override { return true; }
    ZAV_plugin_interface_v2::recv_interface* get_recv() override { return this; }
    ZAV_plugin_interface_v2::send_interface* get_send() override { return this; }
    ZAV_plugin_interface_v2::find_interface* get_find() override { return this; }

    uintptr_t request(uintptr_t arg) override
    {
        auto* c = reinterpret_cast<test_plugin_control*>(arg);
        if (!c) return 0;
        switch (c->command) {
        case plugin_test::e_set_sources: {
            std::vector<find_changed_interface*> to_tell;
            {
                std::lock_guard lock(mutex_);
                sources_.clear();
                for (uint32_t i = 0; i < c->source_count; ++i)
                    sources_.emplace_back(c->sources[i].name, c->sources[i].address);
                to_tell = listeners_;
            }
            for (find_changed_interface* l : to_tell) l->changed();
            return 1;
        }
        case plugin_test::e_set_demand: {
            std::vector<test_send_instance*> instances;
            {
                std::lock_guard lock(mutex_);
                instances = send_instances_;
            }
            for (test_send_instance* s : instances) s->callbacks->set_demand(c->demand[0], c->demand[1], c->demand[2]);
            return 1;
        }
        case plugin_test::e_complete: {
            std::vector<std::pair<const void*, ZAV_send_async_completion*>> items;
            {
                std::lock_guard lock(mutex_);
                items.swap(held_);
            }
            for (auto& [item, completion] : items)
                if (completion) completion->completed(item, 7, 9);
            return 1;
        }
        case plugin_test::e_query: {
            std::lock_guard lock(mutex_);
            c->instance_id = id_;
            c->receivers = uint32_t(receivers_.size());
            c->send_instances = uint32_t(send_instances_.size());
            c->frames = frames_;
            c->held = uint32_t(held_.size());
            c->listeners = uint32_t(listeners_.size());
            c->last_control = receivers_.empty() ? nullptr : receivers_.back()->last.c_str();
            c->last_user = last_user_;
            return 1;
        }
        default:
            return 0;
        }
    }

    // find
    void add_listener(find_changed_interface* l) override
    {
        std::lock_guard lock(mutex_);
        listeners_.push_back(l);
    }
    void remove_listener(find_changed_interface* l) override
    {
        std::lock_guard lock(mutex_);
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
    }
    const source_pair* get_sources(uint32_t* count) override
    {
        mutex_.lock();
        pairs_.clear();
        for (const auto& [name, address] : sources_) pairs_.push_back({name.c_str(), address.c_str()});
        *count = uint32_t(pairs_.size());
        if (pairs_.empty()) {
            mutex_.unlock();
            return nullptr;
        }
        return pairs_.data();
    }
    void release_sources() override { mutex_.unlock(); }

    // recv
    bool create(receiver_type** out, const ZAV_recv_create_settings* settings) override
    {
        if (!settings->address || std::strncmp(settings->address, "test:", 5) != 0) return false;
        auto* r = new test_receiver;
        std::lock_guard lock(mutex_);
        receivers_.push_back(r);
        *out = r;
        return true;
    }
    void destroy(receiver_type* receiver) override
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
        if (it == receivers_.end()) return;
        delete *it;
        receivers_.erase(it);
    }

    // send
    bool create(send_inst_interface** out, const send_settings* settings) override
    {
        auto* s = new test_send_instance(this, settings->callbacks);
        std::lock_guard lock(mutex_);
        last_user_ = settings->user;
        send_instances_.push_back(s);
        *out = s;
        return true;
    }
    void destroy(send_inst_interface* instance) override
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find(send_instances_.begin(), send_instances_.end(), instance);
        if (it == send_instances_.end()) return;
        delete *it;
        send_instances_.erase(it);
    }

    void hold(const void* item, ZAV_send_async_completion* completion)
    {
        std::lock_guard lock(mutex_);
        ++frames_;
        held_.emplace_back(item, completion);
    }

    ~test_plugin()
    {
        for (test_receiver* r : receivers_) delete r;
        for (test_send_instance* s : send_instances_) delete s;
    }

private:
    uint32_t id_ = ++g_instances;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> sources_;
    std::vector<source_pair> pairs_;
    std::vector<find_changed_interface*> listeners_;
    std::vector<test_receiver*> receivers_;
    std::vector<test_send_instance*> send_instances_;
    std::vector<std::pair<const void*, ZAV_send_async_completion*>> held_;
    uint32_t frames_ = 0;
    const void* last_user_ = nullptr;
};

void test_send_instance::send_frame(const void* frame, ZAV_send_async_completion* completion)
{
    owner_->hold(frame, completion);
}

}  // namespace

#if ZAV_TEST_PLUGIN_MODE != 2
ZAV_PLUGIN_EXPORT bool zav_plugin_v2(std::shared_ptr<ZAV_plugin_interface_v2>* plugin)
{
#if ZAV_TEST_PLUGIN_MODE == 1
    (void)plugin;
    return false;
#else
    *plugin = std::make_shared<test_plugin>();
    return true;
#endif
}
#endif
