#pragma once
// Waits on one to four triggers at once. A trigger's event is auto-reset, so
// a successful wait takes the signals it reports. A trigger without an event
// can never be signalled: any then reports -1 and all false, whatever the
// number of triggers.
#include "kelvo/ipc/export.h"

namespace Kelvo::Zuzuzerodured3 {

class trigger;

namespace utilities::multiwait {

// The index of a signalled trigger (the lowest of several), -1 on time-out.
KELVO_KC3_API int any(unsigned ms, trigger& t1);
KELVO_KC3_API int any(unsigned ms, trigger& t1, trigger& t2);
KELVO_KC3_API int any(unsigned ms, trigger& t1, trigger& t2, trigger& t3);
KELVO_KC3_API int any(unsigned ms, trigger& t1, trigger& t2, trigger& t3, trigger& t4);
// True when every trigger was signalled within the time-out.
KELVO_KC3_API bool all(unsigned ms, trigger& t1);
KELVO_KC3_API bool all(unsigned ms, trigger& t1, trigger& t2);
KELVO_KC3_API bool all(unsigned ms, trigger& t1, trigger& t2, trigger& t3);
KELVO_KC3_API bool all(unsigned ms, trigger& t1, trigger& t2, trigger& t3, trigger& t4);

}  // namespace utilities::multiwait
}  // namespace Kelvo::Zuzuzerodured3
