#pragma once
// What became of bytes given to the message intake.
#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

enum class e_intake_result {
    ok = 0,       // handled, or waiting for more bytes
    dropped = 1,  // a message reached no handler; the connection goes on
    failed = 2,   // the stream cannot be trusted any more: shut the control socket down
};

// The worse of two results, for a run of messages.
inline e_intake_result worse(e_intake_result a, e_intake_result b)
{
    return std::max(a, b);
}

}  // namespace Zurudezave::ZAV::Zivurav
