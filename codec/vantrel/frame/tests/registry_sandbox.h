#pragma once
// Points the registry store at a fresh folder of this test program, removed
// as the program ends, so that contexts read and write their settings there:
// never in the user's home or the machine's folder, where another run or a
// site's settings would meet them.
#include "platform/testing/temp_dir.h"

#include <cstdlib>
#include <string>

namespace vantrel::testing {

inline std::string registry_sandbox()
{
    static const platform::testing::temp_dir dir;
    static const bool pointed = setenv("ZAV_REGISTRY_DIR", dir.path().c_str(), 1) == 0;
    (void)pointed;
    return dir.path();
}

}  // namespace vantrel::testing
