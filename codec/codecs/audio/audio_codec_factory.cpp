/*
 * Offers one request to the candidates in turn and returns the first codec that results, or an
 * empty pointer.
 */
#include "codec/codecs/audio/audio_codec_factory.h"

namespace Zurudezave::ZAV::Codecs {

audio_codec_ptr create_audio_codec(const audio_frame_info& input, frame_data payload, decoder_flags flags,
                                   audio_candidate_list candidates)
{
    audio_candidate_request request{input, payload, flags};
    for (audio_candidate candidate : candidates) {
        if (audio_codec_ptr codec = candidate(request)) return codec;
    }
    // The repeated call holds at most the licensed bit, so it cannot recurse again.
    if (flags & ~decoder_flag_licensed)
        return create_audio_codec(input, payload, flags & decoder_flag_licensed, candidates);
    return {};
}

}  // namespace Zurudezave::ZAV::Codecs
