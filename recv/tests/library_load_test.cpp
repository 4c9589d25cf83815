// The receive library maps, runs its load-time set-up, and unmaps cleanly.
#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(receive_library, loads_and_unloads)
{
    for (int round = 0; round < 2; ++round) {
        void* library = dlopen(ZAV_RECV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // Nothing but the flat interface is visible from outside.
        EXPECT_EQ(dlsym(library, "_ZN10Zurudezave3ZAV7Zivurav18library_load_earlyEv"), nullptr);
        EXPECT_EQ(dlclose(library), 0);
    }
}
