// A stand-in for the outside debug library: it keeps the last message it was
// sent, so that tests can see what reached it.
#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>

namespace {
std::mutex lock;
std::wstring last;
}  // namespace

#ifdef ZAV_TEST_SINK_EXPORT
extern "C" __attribute__((visibility("default"))) void debug_api_output(const wchar_t* tag, const wchar_t* format, ...)
{
    wchar_t text[512] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 512, format, args);
    va_end(args);
    std::lock_guard guard(lock);
    last = std::wstring(tag) + L": " + text;
}
#endif

extern "C" __attribute__((visibility("default"))) const wchar_t* zav_test_sink_last()
{
    static thread_local std::wstring copy;
    std::lock_guard guard(lock);
    copy = last;
    return copy.c_str();
}
