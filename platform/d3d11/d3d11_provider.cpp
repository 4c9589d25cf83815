/*
 * Chooses who answers graphics requests: the installed provider, or a built-in one that offers
 * nothing. The release store and acquire load let another thread see a provider fully set up.
 */
#include "platform/d3d11/d3d11_objects.h"

#include <atomic>

namespace platform::d3d11 {

namespace {

// A machine without graphics hardware for video: no adapter factory.
class absent_provider final : public provider {
public:
    std::shared_ptr<adapter_factory> create_adapter_factory() override { return nullptr; }
    created_device create_device(adapter&, driver_type, std::uint32_t, std::span<const feature_level>) override
    {
        // The device in an empty record is null, which signals failure.
        return {};
    }
};

absent_provider absent;
// Not owned; null selects the built-in provider.
std::atomic<provider*> installed{nullptr};

}  // namespace

provider& current_provider()
{
    provider* p = installed.load(std::memory_order_acquire);
    return p ? *p : absent;
}

void install_provider(provider* stand_in) { installed.store(stand_in, std::memory_order_release); }

}  // namespace platform::d3d11
