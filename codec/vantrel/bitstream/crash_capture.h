#pragma once
// Crash capture: when decoding a picture fails in a way the decoder itself
// could not rule out (a fault caught by the picture decode's guard), the
// compressed input and the start of the output plane are kept in two files
// of the current directory for later study. Each file is created only when
// it does not exist yet, so the first capture in a directory stays.
//
// Malformed data is not such a fault: the decoders are bounds-safe and end
// the slice with an error instead, so a bad frame never ends the process.
#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

inline constexpr const char* crash_input_file = "KVQ_Crash_Input";
inline constexpr const char* crash_output_file = "KVQ_Crash_Output";
// 720 x 480 x 2 bytes of output plane 0.
inline constexpr std::size_t crash_output_bytes = 691200;

// Writes the two files into `directory` ("" for the current directory).
// The input written is 5 x (the frame's first three bytes as a little-endian
// number) + 1 bytes, never more than the frame holds; the output is up to
// crash_output_bytes of `output_plane`, never more than it holds. Returns
// true when it created at least one file.
bool capture_crash(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> output_plane,
                   const std::string& directory = {});

}  // namespace vantrel
