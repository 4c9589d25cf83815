#include "recv/runtime/library_load.h"

#include "codec/vantrel/static_tables.h"
#include "recv/runtime/config/configuration.h"

#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

void library_load()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Function-local statics are built on first touch and destroyed in
        // reverse order at unload, so touching them here fixes their order.
        Config::load_config_tables();
        (void)vantrel::init_static_tables();
    });
}

}  // namespace Zurudezave::ZAV::Zivurav
