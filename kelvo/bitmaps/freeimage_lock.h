#pragma once
// The process-wide image-file lock: FreeImage's format lookup, loading and
// saving run under it.
#include <mutex>

namespace Kelvo::Bitmaps::io {

std::mutex& image_file_lock();

}  // namespace Kelvo::Bitmaps::io
