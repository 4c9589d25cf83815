#pragma once
// The optional frame hash a source puts in a frame's metadata:
// <zav_hash val="hex"/>, the 32-bit FNV-1a of the payload.
#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

enum class e_frame_hash : int { none = 0, mismatch = 1, match = 2 };

// none when the metadata carries no readable hash; a mismatch writes a line
// naming the source and the stream ("video", "audio") to the debugger output.
e_frame_hash check_frame_hash(const std::string& source_name, const char* stream_name, const char* metadata,
                              const void* data, uint64_t length);

}  // namespace Zurudezave::ZAV::Zivurav
