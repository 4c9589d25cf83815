#pragma once
// FreeImage's output procedures into a growable byte vector: writes extend
// the vector (gaps left by a seek past the end become zero bytes) and
// overwrite in place after a seek backwards.
#include <FreeImage.h>

#include <cstddef>
#include <vector>

namespace Kelvo::Bitmaps::io {

struct memory_sink {
    std::vector<unsigned char>* target = nullptr;
    std::size_t position = 0;
};

FreeImageIO memory_sink_writer();

unsigned DLL_CALLCONV memory_sink_read(void* destination, unsigned item_size, unsigned item_count, fi_handle handle);
unsigned DLL_CALLCONV memory_sink_write(void* source, unsigned item_size, unsigned item_count, fi_handle handle);
int DLL_CALLCONV memory_sink_seek(fi_handle handle, long offset, int origin);
long DLL_CALLCONV memory_sink_tell(fi_handle handle);

}  // namespace Kelvo::Bitmaps::io
