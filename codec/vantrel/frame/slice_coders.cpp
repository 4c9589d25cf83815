/*
 * A function-local static, constructed on first use, so load-time writers find it ready.
 */
#include "codec/vantrel/frame/slice_coders.h"

namespace vantrel {

slice_coder_table& slice_coders()
{
    static slice_coder_table table;
    return table;
}

}  // namespace vantrel
