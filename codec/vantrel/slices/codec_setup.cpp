/*
 * Runs the codec's registrations behind one process-wide flag, static tables first and the frame
 * engine last, and reports whether the front end now holds an engine.
 */
#include "codec/vantrel/slices/codec_setup.h"

#include "codec/vantrel/frame/frame_engine.h"
#include "codec/vantrel/slices/ayuv_decoder.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/static_tables.h"

#include <mutex>

namespace vantrel {

bool init_intra_codec()
{
    static std::once_flag once;
    std::call_once(once, [] {
        init_static_tables();
        register_slice_encoders();
        register_ayuv_decoders();
        register_codec_engine(make_frame_engine());
    });
    return registered_codec_engine() != nullptr;
}

}  // namespace vantrel
