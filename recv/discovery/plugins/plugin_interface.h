#pragma once
// The interface between the host libraries and plugin modules. Calls cross
// module boundaries, so the order of the virtual operations, the order of
// their arguments and the layout of the records are fixed. The interfaces have
// no virtual destructor: whatever an interface hands out goes back through the
// matching destroy or release operation of the same interface.
#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

struct ZAV_recv_callbacks;

// The receiver's creation settings, as the host passes them to a plugin.
struct ZAV_recv_create_settings {
    const char* name;
    const char* address;             // address or URL of the source
    ZAV_recv_callbacks* callbacks;   // must not be null
    int option;
    const char* receiver_name;
};

// Called once when a sent item is finished with.
class ZAV_send_async_completion {
public:
    virtual void completed(const void* item, uintptr_t arg1, uintptr_t arg2) = 0;

protected:
    ~ZAV_send_async_completion() = default;
};

class ZAV_plugin_interface_v2 {
public:
    class recv_interface {
    public:
        // What a plugin's receiver offers the host: its control messages (the
        // second argument is null for the enabled-streams message).
        class receiver_type {
        public:
            virtual void control(const char* xml, const void* extra) = 0;

        protected:
            ~receiver_type() = default;
        };

        // True when this plugin made a receiver for the settings' source and
        // stored it through out.
        virtual bool create(receiver_type** out, const ZAV_recv_create_settings* settings) = 0;
        virtual void destroy(receiver_type* receiver) = 0;

    protected:
        ~recv_interface() = default;
    };

    class send_interface {
    public:
        class send_inst_interface {
        public:
            // frame: a record of the caller whose fourth 32-bit field is the
            // frame kind (0 or 1); the rest is the sender's business.
            virtual void send_frame(const void* frame, ZAV_send_async_completion* completion) = 0;
            virtual void send_data(const void* data, ZAV_send_async_completion* completion) = 0;
            virtual void send_other(const void* item, ZAV_send_async_completion* completion) = 0;

        protected:
            ~send_inst_interface() = default;
        };

        class send_data_callbacks_type {
        public:
            virtual void notify(uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) = 0;
            virtual void set_states(uint8_t state0, uint8_t state1) = 0;
            virtual void set_demand(uint8_t demand0, uint8_t demand1, uint8_t demand2) = 0;

        protected:
            ~send_data_callbacks_type() = default;
        };

        struct send_settings {
            const void* user;                      // passed on to the plugins unchanged
            send_data_callbacks_type* callbacks;   // must not be null
        };

        virtual bool create(send_inst_interface** out, const send_settings* settings) = 0;
        virtual void destroy(send_inst_interface* instance) = 0;

    protected:
        ~send_interface() = default;
    };

    class find_interface {
    public:
        class find_changed_interface {
        public:
            virtual void changed() = 0;

        protected:
            ~find_changed_interface() = default;
        };

        struct source_pair {
            const char* name;
            const char* address;
        };

        virtual void add_listener(find_changed_interface* listener) = 0;
        virtual void remove_listener(find_changed_interface* listener) = 0;
        // The array and the list stay unchanged until release_sources, which
        // follows every non-null result exactly once.
        virtual const source_pair* get_sources(uint32_t* count) = 0;
        virtual void release_sources() = 0;

    protected:
        ~find_interface() = default;
    };

    virtual bool is_valid() = 0;
    virtual recv_interface* get_recv() = 0;
    virtual send_interface* get_send() = 0;
    virtual find_interface* get_find() = 0;
    // Non-zero when the plugin handled the argument, which the host never looks into.
    virtual uintptr_t request(uintptr_t arg) = 0;

protected:
    ~ZAV_plugin_interface_v2() = default;
};

class ZAV_plugin_interface_v2_ex : public ZAV_plugin_interface_v2 {
public:
    virtual bool add_plugin(const char* name, std::shared_ptr<ZAV_plugin_interface_v2> plugin) = 0;
    virtual uintptr_t request_named(const char* name, uintptr_t arg) = 0;

protected:
    ~ZAV_plugin_interface_v2_ex() = default;
};

static_assert(sizeof(ZAV_plugin_interface_v2::find_interface::source_pair) == 16);

// The entry point every plugin module exports under this name.
inline constexpr const char* k_plugin_entry_point = "zav_plugin_v2";
using plugin_entry_point = bool (*)(std::shared_ptr<ZAV_plugin_interface_v2>* plugin);

}  // namespace Zurudezave::ZAV::Zivurav

// Marks a plugin module's entry point for export (symbols are hidden by default).
#define ZAV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
