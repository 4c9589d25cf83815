#include "runtime/log/logger.h"

#include "runtime/shared/shared_instance.h"

namespace Zurudezave::ZAV::Zivurav {

// Holds nothing: the messages go nowhere.
struct logger::impl {};

logger::logger() : impl_(std::make_unique<impl>()) {}
logger::~logger() = default;

std::shared_ptr<logger> logger::get()
{
    static shared_instance<logger> current;
    return current.acquire();
}

void logger::print(const wchar_t* /*tag*/, const wchar_t* /*format*/, ...) {}

}  // namespace Zurudezave::ZAV::Zivurav
