#pragma once
// The host's hold on the process-wide plugin set: constructing one loads the
// plugins on first use and keeps the set alive; every operation goes to the
// set unchanged.
#include "recv/discovery/plugins/plugin_interface.h"

#include <memory>

namespace Zurudezave::ZAV::Zivurav {

class zav_plugin_handler : public ZAV_plugin_interface_v2_ex {
public:
    zav_plugin_handler();
    ~zav_plugin_handler();
    zav_plugin_handler(const zav_plugin_handler&) = delete;
    zav_plugin_handler& operator=(const zav_plugin_handler&) = delete;

    bool is_valid() override;
    recv_interface* get_recv() override;
    send_interface* get_send() override;
    find_interface* get_find() override;
    uintptr_t request(uintptr_t arg) override;
    bool add_plugin(const char* name, std::shared_ptr<ZAV_plugin_interface_v2> plugin) override;
    uintptr_t request_named(const char* name, uintptr_t arg) override;

private:
    std::shared_ptr<ZAV_plugin_interface_v2_ex> set_;
};

}  // namespace Zurudezave::ZAV::Zivurav
