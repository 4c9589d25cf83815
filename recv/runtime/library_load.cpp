#include "recv/runtime/library_load.h"

#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/vantrel/static_tables.h"
#include "recv/runtime/config/configuration.h"
#include "recv/runtime/io/init_network.h"
#include "recv/runtime/log/log.h"
#include "recv/runtime/time/time_base.h"

#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

void library_load()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Function-local statics are built on first touch and destroyed in
        // reverse order at unload, so touching them here fixes their order.
        Plugins::Lib::network::details::init_network_registry();
        init_time_base();
        init_log_sink_slot();
        Config::load_config_tables();
        // The process-wide block pools join here with the transports.
        fxlib::init_cpu_flags();
        (void)vantrel::init_static_tables();
    });
}

}  // namespace Zurudezave::ZAV::Zivurav
