#pragma once
// IIR design: an analog prototype (Butterworth, Bessel or Butterworth low
// shelf) in the s-plane, a transform into a digital pole/zero layout (low,
// high, band pass, band stop), the grouping of the layout into second-order
// stages and the normalisation of their gain; and the cascade that runs the
// stages over planar buffers, every stage in double precision. All storage
// lives in the object: design and processing allocate nothing.
#include <complex>
#include <cstdint>
#include <type_traits>

#include "kelvo/audio/buffer.h"
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2::dsp {

using complex_t = std::complex<double>;

// Prototypes and transforms, as tags. They carry the library's mark so that
// the filters instantiated over them are exported with it.
struct KELVO_ZIVID2_API Butter {};
struct KELVO_ZIVID2_API Bessel {};
struct KELVO_ZIVID2_API ButterShelf {};
struct KELVO_ZIVID2_API LowPass {};
struct KELVO_ZIVID2_API HighPass {};
struct KELVO_ZIVID2_API BandPass {};
struct KELVO_ZIVID2_API BandStop {};

// The largest order any kind designs; larger requests are held to it, so no
// design writes beyond its storage.
inline constexpr int max_order = 50;

template <int Capacity>
struct root_list {
    int count = 0;
    static constexpr int capacity = Capacity;
    complex_t roots[Capacity] = {};
};

template <int Capacity>
struct LayoutSpace {
    root_list<Capacity> poles;
    root_list<Capacity> zeros;
    double normal_w = 0;
    double normal_gain = 1;
};

// y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2 (c1, c2 are the negated usual a1, a2).
struct stage {
    double b0 = 1, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
};

struct stage_state {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct design_parameters {
    int order = 2;
    double sample_rate = 1.0;
    double frequency = 0;  // cutoff or centre
    double width = 0;
    double gain_db = 0;
};

// Runs `count` stages over one row: each sample through every stage before
// the next, narrowed to float once at the end.
KELVO_ZIVID2_API void process_row(float* samples, int no_samples, const stage* stages, stage_state* state,
                                  int count);

template <typename Prototype, typename Transform, int MaxPoles, int Channels>
class KELVO_ZIVID2_API PoleFilterSpace {
public:
    static constexpr bool band = std::is_same_v<Transform, BandPass> || std::is_same_v<Transform, BandStop>;
    static constexpr int max_stages = MaxPoles / 2;
    static constexpr int no_channels = Channels;

    void design(const design_parameters& request);
    void process(buffer<float>& io, unsigned long channel_mask);
    void reset();
    // The magnitude-and-phase response of the stages at w radians per sample.
    complex_t response(double w) const;

    int no_stages = 0;
    LayoutSpace<band ? MaxPoles / 2 : MaxPoles> analog;
    LayoutSpace<MaxPoles> digital;
    stage stages[max_stages];
    double band_edges[2] = {0, 0};  // upper, then lower
    stage_state state[Channels * max_stages];

private:
    void set_layout();
};

template <int MaxOrder, int Channels>
using ButterLowPass = PoleFilterSpace<Butter, LowPass, MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using ButterHighPass = PoleFilterSpace<Butter, HighPass, MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using ButterBandPass = PoleFilterSpace<Butter, BandPass, 2 * MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using ButterBandStop = PoleFilterSpace<Butter, BandStop, 2 * MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using ButterEq = PoleFilterSpace<ButterShelf, BandPass, 2 * MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using BesselLowPass = PoleFilterSpace<Bessel, LowPass, MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using BesselHighPass = PoleFilterSpace<Bessel, HighPass, MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using BesselBandPass = PoleFilterSpace<Bessel, BandPass, 2 * MaxOrder, Channels>;
template <int MaxOrder, int Channels>
using BesselBandStop = PoleFilterSpace<Bessel, BandStop, 2 * MaxOrder, Channels>;

// The Bessel prototype's roots for order n (1 to max_order) before scaling,
// by Laguerre's method with deflation; false when a search did not converge.
KELVO_ZIVID2_API bool bessel_roots(int n, complex_t* roots);

}  // namespace Kelvo::Zivid2::dsp
