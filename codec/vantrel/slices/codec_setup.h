#pragma once
// The intra codec's load-time set-up: its code tables, the slice coders (and
// the portable AYUV decoder) in the frame layer's table, and the frame
// layer's engine registered with the codec front end, so that the intra
// codec wrappers code through it.
namespace vantrel {

// Once per process; later calls do nothing. True once the engine is
// registered.
bool init_intra_codec();

}  // namespace vantrel
