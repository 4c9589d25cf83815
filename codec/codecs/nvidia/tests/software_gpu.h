#pragma once
// A software device behind the GPU driver and video-decode layer, for tests.
// It offers both modules, keeps device memory in host memory (a device
// address is the host address), runs the decoder's kernels thread by thread
// on the CPU, and decodes a synthetic bitstream: every packet describes one
// picture (sequence, size, depth and a seed the picture's samples derive
// from), so tests know every sample the decoder should deliver.
#include "platform/cuda/cuda_entry_points.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace software_gpu {

struct launch_record {
    std::string kernel;
    unsigned grid_x, grid_y, grid_z, block_x, block_y, block_z, shared_bytes;
    bool has_stream;
};

struct packet_record {
    std::uint32_t flags;
    std::uint32_t size;
    std::int64_t timestamp;
};

struct state {
    // Knobs.
    bool offer_modules = true;
    std::set<std::string> missing_symbols;
    std::set<std::string> failing;  // entry points that return an error

    // What happened.
    int opens = 0;
    std::vector<std::string> calls;
    std::vector<std::string> unlocked_calls;  // decoder work done without the context lock
    std::vector<platform::cuda::cuvid_decode_create_info> decoders_made;
    std::vector<launch_record> launches;
    std::vector<packet_record> packets;
    std::vector<std::int64_t> displayed_timestamps;
    int copy_faults = 0;  // device copies that fell outside an allocation

    // Live objects.
    int contexts = 0, locks = 0, modules = 0, streams = 0, events = 0, parsers = 0, decoders = 0;
    int device_allocations = 0, host_allocations = 0, mapped = 0;
    int lock_depth = 0;

    int count(const std::string& call) const;
    bool nothing_live() const;
};

state& gpu();
// Clears the knobs and the record of what happened (live counts stay).
void reset();
// Installs the software device as the layer's module source.
void install();

// One picture of the synthetic bitstream.
struct picture {
    std::uint16_t coded_width = 64, coded_height = 32;
    std::uint16_t left = 0, top = 0, right = 64, bottom = 32;
    std::uint8_t luma_minus8 = 0;
    std::uint8_t seed = 1;
    std::uint8_t hold = 0;  // displayed after the next picture (a reordered frame)
    std::uint8_t codec = 4; // platform::cuda::video_codec value
};

std::vector<std::uint8_t> bitstream(const picture& p);
// A long-GOP payload: compressed frame header, the picture's bitstream and,
// for keyframes, a few bytes of extra data the parser must not see.
std::vector<std::uint8_t> payload(const picture& p, std::int64_t pts, std::int64_t dts, bool keyframe = false);

// The samples of a decoded picture.
std::uint8_t luma8(std::uint8_t seed, int x, int y);
std::uint8_t cb8(std::uint8_t seed, int cx, int cy);
std::uint8_t cr8(std::uint8_t seed, int cx, int cy);
std::uint16_t luma16(std::uint8_t seed, int x, int y);
std::uint16_t cb16(std::uint8_t seed, int cx, int cy);
std::uint16_t cr16(std::uint8_t seed, int cx, int cy);

}  // namespace software_gpu
