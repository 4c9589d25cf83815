#pragma once
// What the message intake calls on its connection: the handlers of each
// kind and the transport choice. All calls come from the client thread.
#include "recv/receiver/intake/message_view.h"

namespace Zurudezave::ZAV::Zivurav {

class intake_handlers {
public:
    // Descrambled messages; the version is the header's bits 0-14. A message
    // reassembled from chunks arrives with the chunk lock held.
    virtual void video(message_view& message, bool from_multicast) = 0;
    virtual void audio(message_view& message) = 0;
    virtual void metadata(message_view& message) = 0;

    // A video or audio message arrived by this source: every unicast
    // transport of that stream but the one of this source type goes (the
    // first unicast transport to deliver stays).
    virtual void keep_first_transport(e_message_kind kind, e_source_type source) = 0;

protected:
    ~intake_handlers() = default;
};

}  // namespace Zurudezave::ZAV::Zivurav
