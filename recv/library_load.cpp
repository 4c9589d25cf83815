#include "recv/library_load.h"

#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "runtime/config/configuration.h"
#include "runtime/io/init_network.h"
#include "runtime/log/log.h"
#include "runtime/time/time_base.h"

namespace Zurudezave::ZAV::Zivurav {

void library_load_early()
{
    Plugins::Lib::network::details::init_network_registry();
    init_time_base();
    init_log_sink_slot();
    Config::load_config_tables();
}

void library_load_late()
{
    fxlib::init_cpu_flags();
    // The intra codec: its tables, slice coders (decoders included) and the
    // engine the codec wrappers find.
    (void)vantrel::init_intra_decoding();
}

}  // namespace Zurudezave::ZAV::Zivurav
