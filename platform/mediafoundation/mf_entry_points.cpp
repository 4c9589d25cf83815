#include "platform/mediafoundation/mf_entry_points.h"

#include <atomic>

namespace platform::mediafoundation {

namespace {

std::atomic<module_source*> modules{nullptr};

class default_com final : public com_provider {
public:
    result initialize(apartment) override { return result::ok; }
    result create_instance(media_guid, transform_ptr& object) override
    {
        object.reset();
        return result::class_not_registered;
    }
};

default_com default_com_provider;
std::atomic<com_provider*> com{nullptr};

}  // namespace

void install_module_source(module_source* source) { modules.store(source, std::memory_order_release); }
module_source* installed_module_source() { return modules.load(std::memory_order_acquire); }

void install_com_provider(com_provider* provider) { com.store(provider, std::memory_order_release); }
com_provider& current_com_provider()
{
    com_provider* p = com.load(std::memory_order_acquire);
    return p ? *p : default_com_provider;
}

}  // namespace platform::mediafoundation
