#include "recv/receiver/processor_check.h"

#include "platform/cpu/cpu_features.h"

#include <atomic>

namespace Zurudezave::ZAV::Zivurav {

namespace {
// -1 until computed; every writer stores the same value, so no lock is needed.
std::atomic<int> supported{-1};
}  // namespace

bool processor_supported()
{
    int value = supported.load(std::memory_order_relaxed);
    if (value < 0) {
        value = platform::processor_supported(platform::host_cpu_features()) ? 1 : 0;
        supported.store(value, std::memory_order_relaxed);
    }
    return value == 1;
}

}  // namespace Zurudezave::ZAV::Zivurav
