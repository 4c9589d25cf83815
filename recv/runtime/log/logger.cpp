/*
 * Shares one logger among all current holders and builds a new one after the last has let go;
 * printing discards every message.
 */
#include "recv/runtime/log/logger.h"

#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

// Holds nothing: the messages go nowhere.
struct logger::impl {};

logger::logger() : impl_(std::make_unique<impl>()) {}
// Defaulted here, where impl is complete, because unique_ptr needs the full type to delete it.
logger::~logger() = default;

namespace {

struct logger_slot {
    std::mutex lock;
    std::weak_ptr<logger> current;
};

logger_slot& slot()
{
    static logger_slot s;
    return s;
}

}  // namespace

std::shared_ptr<logger> logger::get()
{
    logger_slot& s = slot();
    std::lock_guard guard(s.lock);
    if (std::shared_ptr<logger> alive = s.current.lock()) return alive;
    auto fresh = std::make_shared<logger>();
    s.current = fresh;
    return fresh;
}

void logger::print(const wchar_t* /*tag*/, const wchar_t* /*format*/, ...) {}

}  // namespace Zurudezave::ZAV::Zivurav
