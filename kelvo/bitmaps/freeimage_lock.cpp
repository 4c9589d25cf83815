/*
 * The mutex is a function-local static, so its initialisation is thread-safe.
 */
#include "kelvo/bitmaps/freeimage_lock.h"

namespace Kelvo::Bitmaps::io {

std::mutex& image_file_lock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace Kelvo::Bitmaps::io
