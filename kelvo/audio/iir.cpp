// The nine kinds, built once here and exported.
#include "kelvo/audio/iir.h"

namespace Kelvo::Zivid2::iir {

// The sizes 50 and 16 have to match the aliases in iir.h, since a different pair of numbers names
// a different type.
template class base_filter<dsp::ButterLowPass<50, 16>>;
template class base_filter<dsp::ButterHighPass<50, 16>>;
template class base_filter<dsp::ButterBandPass<50, 16>>;
template class base_filter<dsp::ButterBandStop<50, 16>>;
template class base_filter<dsp::ButterEq<50, 16>>;
template class base_filter<dsp::BesselLowPass<50, 16>>;
template class base_filter<dsp::BesselHighPass<50, 16>>;
template class base_filter<dsp::BesselBandPass<50, 16>>;
template class base_filter<dsp::BesselBandStop<50, 16>>;
// The two flags are HasWidth and HasGain. An accessor whose requires clause fails is left out of
// the instantiation, so width() exists for the band kinds and the equaliser, and gain() for the
// equaliser alone.
template class kind<dsp::ButterLowPass<50, 16>, false, false>;
template class kind<dsp::ButterHighPass<50, 16>, false, false>;
template class kind<dsp::ButterBandPass<50, 16>, true, false>;
template class kind<dsp::ButterBandStop<50, 16>, true, false>;
template class kind<dsp::ButterEq<50, 16>, true, true>;
template class kind<dsp::BesselLowPass<50, 16>, false, false>;
template class kind<dsp::BesselHighPass<50, 16>, false, false>;
template class kind<dsp::BesselBandPass<50, 16>, true, false>;
template class kind<dsp::BesselBandStop<50, 16>, true, false>;

}  // namespace Kelvo::Zivid2::iir
