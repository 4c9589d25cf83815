// The single-plane entries wrap their arguments into records and reach the
// family's body: the same bytes as the body itself, at any alignment.
#include <gtest/gtest.h>

#include <vector>

#include "app/resampler/resampler.h"
#include "app/resampler/resampler_kernels.h"

namespace {

using namespace resampler;

using entry = void (*)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using body = void (*)(const resample_plane*, const resample_plane*, const float*, const float*);

// Sample bytes here count a whole pixel with all its channels, so u16x2 has 4. The uu body
// supplies the expected bytes because it accepts any alignment.
struct family {
  const char* name;
  entry plain;
  int src_sample_bytes;
  int dst_sample_bytes;
  body uu;
};

TEST(PlaneEntries, EveryEntryGivesItsBodysBytesAtAnyAlignment) {
  const family families[] = {
      {"u8", resample_plane_u8, 1, 1, resample_plane_u8_uu},
      {"u8x2", resample_plane_u8x2, 2, 2, resample_plane_u8x2_uu},
      {"u16_to_u8", resample_plane_u16_to_u8, 2, 1, resample_plane_u16_to_u8_uu},
      {"u16", resample_plane_u16, 2, 2, resample_plane_u16_uu},
      {"u16x2_to_u8x2", resample_plane_u16x2_to_u8x2, 4, 2, resample_plane_u16x2_to_u8x2_uu},
      {"u16x2", resample_plane_u16x2, 4, 4, resample_plane_u16x2_uu},
  };
  const int W = 90, H = 37, w = 61, h = 29;
  for (const auto& f : families) {
    SCOPED_TRACE(f.name);
    // The extra 19 bytes make the destination stride odd for two-byte and four-byte pixels.
    const int src_stride = W * f.src_sample_bytes + 32, dst_stride = w * f.dst_sample_bytes + 16 + 3;
    std::vector<uint8_t> src(size_t(src_stride) * H + 64);
    // The i / 97 term breaks the 256-byte period that i * 7 alone would have.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 97);
    // A shift of 1 puts 16-bit samples on odd addresses.
    for (int shift : {0, 1}) {
      std::vector<uint8_t> want(size_t(dst_stride) * h + 64), got(want.size());
      const uint8_t* s = src.data() + shift;
      const resample_plane in{const_cast<uint8_t*>(s), src_stride, W, H}, out{want.data(), dst_stride, w, h};
      f.uu(&in, &out, nullptr, nullptr);
      f.plain(s, src_stride, W, H, got.data(), dst_stride, w, h);
      // Both buffers start as zeros and are compared whole, so a stray write into the padding or
      // the 64 spare bytes by just one of the two calls shows as well.
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
