#include "recv/discovery/plugins/zav_plugin_handler.h"

#include "recv/discovery/plugins/plugin_detection.h"

namespace Zurudezave::ZAV::Zivurav {

zav_plugin_handler::zav_plugin_handler()
{
    std::shared_ptr<plugins::plugin_detection> set = plugins::plugin_detection::p_get();
    // Shares ownership of the whole set through its extended-plugin part.
    set_ = std::shared_ptr<ZAV_plugin_interface_v2_ex>(set, static_cast<ZAV_plugin_interface_v2_ex*>(set.get()));
}

zav_plugin_handler::~zav_plugin_handler() = default;

bool zav_plugin_handler::is_valid() { return set_->is_valid(); }
ZAV_plugin_interface_v2::recv_interface* zav_plugin_handler::get_recv() { return set_->get_recv(); }
ZAV_plugin_interface_v2::send_interface* zav_plugin_handler::get_send() { return set_->get_send(); }
ZAV_plugin_interface_v2::find_interface* zav_plugin_handler::get_find() { return set_->get_find(); }
uintptr_t zav_plugin_handler::request(uintptr_t arg) { return set_->request(arg); }

bool zav_plugin_handler::add_plugin(const char* name, std::shared_ptr<ZAV_plugin_interface_v2> plugin)
{
    return set_->add_plugin(name, std::move(plugin));
}

uintptr_t zav_plugin_handler::request_named(const char* name, uintptr_t arg) { return set_->request_named(name, arg); }

}  // namespace Zurudezave::ZAV::Zivurav
