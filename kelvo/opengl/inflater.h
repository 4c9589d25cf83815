// The library's own DEFLATE inflater for PNG data (no zlib calls): decodes
// the raw DEFLATE blocks that follow a zlib stream header into a buffer of
// exactly the size the caller needs, and stops once that is full.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kelvo::OpenGL::png_detail {

// Error codes beyond those of the decoder's table.
enum : int {
    error_distance_too_far = 72,     // a match reaches before the first byte produced
    error_first_repeat = 73,         // code-length symbol 16 with no previous length
    error_short_stream = 74,         // the final block ends before `need` bytes were produced
    error_bits_past_data = 75,       // a field runs past the end of the data
};

// Inflates the DEFLATE blocks in data[0, size) into out[0, need). Returns 0
// once `need` bytes have been produced (the rest of the stream is not read),
// else an error code. Never reads outside data or writes outside out.
int inflate(unsigned char* out, std::size_t need, const unsigned char* data, std::size_t size);

}  // namespace Kelvo::OpenGL::png_detail
