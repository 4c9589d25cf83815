#include "codec/vantrel/codec_engine.h"

#include <mutex>
#include <utility>

namespace vantrel {

namespace {

// Factories on several decoder threads may look the engine up at once.
std::mutex engine_mutex;
std::shared_ptr<codec_engine>& engine_slot()
{
    static std::shared_ptr<codec_engine> engine;
    return engine;
}

}  // namespace

void register_codec_engine(std::shared_ptr<codec_engine> engine)
{
    std::lock_guard lock(engine_mutex);
    engine_slot() = std::move(engine);
}

std::shared_ptr<codec_engine> registered_codec_engine()
{
    std::lock_guard lock(engine_mutex);
    return engine_slot();
}

}  // namespace vantrel
